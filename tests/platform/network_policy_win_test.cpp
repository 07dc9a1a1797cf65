// The network policy read through fakes of the two system interfaces, and once from the system
// itself: a public network, a firewall that keeps the program from receiving, and "unknown"
// wherever an interface does not answer.
// clang-format off
#include <windows.h>
#include <netfw.h>
#include <netlistmgr.h>
// clang-format on

#include "platform/win/network_policy_win.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using lmv_platform::FirewallPermission;
using lmv_platform::NetworkPolicy;
using lmv_platform::NetworkProfile;

// IUnknown and IDispatch for fakes that live on the test's stack: counted, never freed.
#define LMV_FAKE_DISPATCH                                                                      \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {                    \
        *out = nullptr;                                                                        \
        return E_NOINTERFACE;                                                                  \
    }                                                                                          \
    ULONG STDMETHODCALLTYPE AddRef() override {                                                \
        return ++references;                                                                   \
    }                                                                                          \
    ULONG STDMETHODCALLTYPE Release() override {                                               \
        return --references;                                                                   \
    }                                                                                          \
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override {                               \
        return E_NOTIMPL;                                                                      \
    }                                                                                          \
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {                  \
        return E_NOTIMPL;                                                                      \
    }                                                                                          \
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { \
        return E_NOTIMPL;                                                                      \
    }                                                                                          \
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,        \
                                     EXCEPINFO*, UINT*) override {                             \
        return E_NOTIMPL;                                                                      \
    }                                                                                          \
    ULONG references = 1;

// A network that can tell only its category. Every other question gets E_NOTIMPL, so a reader that
// came to need one of them would have to extend this fake.
struct FakeNetwork : INetwork {
    // Brings in the reference count, which starts at 1 for the test's own hold. Balanced AddRef
    // and Release calls bring it back to 1. QueryInterface refuses every interface, so the fake
    // can be used only through the pointer type it is passed as.
    LMV_FAKE_DISPATCH
    NLM_NETWORK_CATEGORY category = NLM_NETWORK_CATEGORY_PRIVATE;
    HRESULT STDMETHODCALLTYPE GetName(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDescription(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNetworkId(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDomainType(NLM_DOMAIN_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNetworkConnections(IEnumNetworkConnections**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTimeCreatedAndConnected(DWORD*, DWORD*, DWORD*, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_IsConnectedToInternet(VARIANT_BOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_IsConnected(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConnectivity(NLM_CONNECTIVITY*) override { return E_NOTIMPL; }
    // The one query with a real answer, taken from the field that a test sets beforehand.
    HRESULT STDMETHODCALLTYPE GetCategory(NLM_NETWORK_CATEGORY* out) override {
        *out = category;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCategory(NLM_NETWORK_CATEGORY) override { return E_NOTIMPL; }
};

// An enumerator over networks that the test owns. It stores plain pointers, so the networks must
// outlive it.
struct FakeNetworks : IEnumNetworks {
    LMV_FAKE_DISPATCH
    std::vector<FakeNetwork*> networks;
    // Position of the next network to hand out. Nothing rewinds it by itself, so a test that walks
    // the list twice sets it back to 0.
    size_t next = 0;
    HRESULT STDMETHODCALLTYPE get__NewEnum(IEnumVARIANT**) override { return E_NOTIMPL; }
    // Serves one network a call. With two networks, the first two calls return S_OK and the third
    // finds next at 2 and returns S_FALSE, which ends the walk. A request for any other count is
    // also answered as the end, so a reader that asks in batches would see an empty list.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, INetwork** out, ULONG* fetched) override {
        if (count != 1 || next >= networks.size()) {
            // COM lets a caller that asks for one element pass null here.
            if (fetched) *fetched = 0;
            return S_FALSE;
        }
        out[0] = networks[next++];
        // A COM out pointer carries its own reference, which the caller must release. The tests
        // count on this to detect leaks.
        out[0]->AddRef();
        if (fetched) *fetched = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumNetworks**) override { return E_NOTIMPL; }
};

// Stands for the system's network list and hands out the one enumerator that the test attached.
struct FakeNetworkList : INetworkListManager {
    LMV_FAKE_DISPATCH
    FakeNetworks* connected = nullptr;  // null: the system does not answer
    // Starts at a value other than the expected one, so the check for NLM_ENUM_NETWORK_CONNECTED
    // passes only if the reader really asked for that.
    NLM_ENUM_NETWORK askedFor = NLM_ENUM_NETWORK_ALL;
    HRESULT STDMETHODCALLTYPE GetNetworks(NLM_ENUM_NETWORK flags, IEnumNetworks** out) override {
        // Noted before the failure check, so the question is recorded even when the answer is
        // E_FAIL.
        askedFor = flags;
        // The out pointer is left untouched on failure, so the caller has to go by the result
        // code.
        if (!connected) return E_FAIL;
        *out = connected;
        // Each call returns the same enumerator, with its position wherever the last walk left it.
        connected->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNetwork(GUID, INetwork**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNetworkConnections(IEnumNetworkConnections**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetNetworkConnection(GUID, INetworkConnection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE IsConnectedToInternet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsConnected(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConnectivity(NLM_CONNECTIVITY*) override { return E_NOTIMPL; }
};

// A firewall that answers port questions from two flags and keeps a list of what it was asked. A
// test can then check both the verdict and the questions that led to it.
struct FakeFirewall : INetFwMgr {
    LMV_FAKE_DISPATCH
    bool answers = true;
    // Separate flags let a test block one protocol while the other stays open.
    bool tcpAllowed = true, udpAllowed = true;
    std::vector<std::wstring> askedPrograms;
    // Grows together with askedPrograms, so the same index in both describes one question.
    std::vector<LONG> askedPorts;
    HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CurrentProfileType(NET_FW_PROFILE_TYPE*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RestoreDefaults() override { return E_NOTIMPL; }
    // The unnamed parameters, IP version and local address, are neither checked nor recorded.
    HRESULT STDMETHODCALLTYPE IsPortAllowed(BSTR program, NET_FW_IP_VERSION, LONG port, BSTR,
                                            NET_FW_IP_PROTOCOL protocol, VARIANT* allowed,
                                            VARIANT* restricted) override {
        // Returns before anything is recorded or written, so both VARIANTs keep what the caller
        // put in them.
        if (!answers) return E_NOTIMPL;
        // Copied into a std::wstring, so the record outlives the caller's BSTR.
        askedPrograms.push_back(program);
        askedPorts.push_back(port);
        // Any protocol other than TCP gets the UDP answer.
        bool yes = protocol == NET_FW_IP_PROTOCOL_TCP ? tcpAllowed : udpAllowed;
        allowed->vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so a plain bool must not be stored here.
        allowed->boolVal = yes ? VARIANT_TRUE : VARIANT_FALSE;
        restricted->vt = VT_BOOL;
        // Never restricted, so the permission in these tests rests on the allowed value alone.
        restricted->boolVal = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsIcmpTypeAllowed(NET_FW_IP_VERSION, BSTR, BYTE, VARIANT*,
                                                VARIANT*) override {
        return E_NOTIMPL;
    }
};

const std::wstring kProgram = L"C:\\Program Files\\Host\\Host.exe";

// Gives each interface one good and one bad answer, and expects the bad one to decide both halves
// of the policy.
TEST(NetworkPolicyWindows, APublicNetworkAndAMissingFirewallPermissionAreToldApart) {
    FakeNetwork home, cafe;
    // The public network comes second and home keeps its private default, so a reader that stopped
    // at the first network would report Private.
    cafe.category = NLM_NETWORK_CATEGORY_PUBLIC;
    FakeNetworks connected;
    connected.networks = {&home, &cafe};
    FakeNetworkList list;
    list.connected = &connected;
    FakeFirewall firewall;
    // TCP stays allowed, so one open port must not hide the blocked one.
    firewall.udpAllowed = false;

    NetworkPolicy policy =
        lmv_platform::readNetworkPolicyFrom(&list, &firewall, kProgram, 8254, 8255);
    EXPECT_EQ(policy.profile, NetworkProfile::Public) << "one public network is enough";
    EXPECT_EQ(policy.firewall, FirewallPermission::Blocked) << "the motion port is held back";
    EXPECT_EQ(list.askedFor, NLM_ENUM_NETWORK_CONNECTED);
    // One question for each port, both about the same program and in the order the ports were
    // passed.
    EXPECT_EQ(firewall.askedPrograms, (std::vector<std::wstring>{kProgram, kProgram}));
    EXPECT_EQ(firewall.askedPorts, (std::vector<LONG>{8254, 8255}));
    // The count goes from 1 to 2 when the object is handed out and back to 1 on release. A
    // forgotten release would leave 2, and one too many would leave 0.
    EXPECT_EQ(connected.references, 1u) << "every object handed out is released";
    EXPECT_EQ(home.references, 1u);
    EXPECT_EQ(cafe.references, 1u);
}

// Each failing row disables one interface while the other keeps its normal answer. This shows that
// a silent network list does not spoil the firewall half, nor the reverse.
TEST(NetworkPolicyWindows, EachHalfIsUnknownWhenItsInterfaceDoesNotAnswer) {
    FakeNetwork home;
    FakeNetworks connected;
    connected.networks = {&home};
    FakeNetworkList list;
    list.connected = &connected;
    FakeFirewall firewall;
    // The two firewall flags differ: withFirewall = false passes a null pointer, while
    // firewallAnswers = false passes a fake whose call fails. Both have to end in Unknown.
    struct Case {
        const char* what;
        INetworkListManager* networks;
        bool firewallAnswers;
        bool withFirewall;
        NetworkProfile profile;
        FirewallPermission permission;
    };
    FakeNetworkList silent;  // GetNetworks fails
    const Case cases[] = {
        {"both answer", &list, true, true, NetworkProfile::Private, FirewallPermission::Allowed},
        {"no network list", nullptr, true, true, NetworkProfile::Unknown,
         FirewallPermission::Allowed},
        {"a list that fails", &silent, true, true, NetworkProfile::Unknown,
         FirewallPermission::Allowed},
        {"a firewall that does not say", &list, false, true, NetworkProfile::Private,
         FirewallPermission::Unknown},
        {"no firewall", &list, true, false, NetworkProfile::Private, FirewallPermission::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one enumerator, which an earlier row has walked to its end. Without the
        // rewind, the later rows that expect Private would find no networks.
        connected.next = 0;
        // Set for every row, because the row before may have silenced the shared firewall.
        firewall.answers = c.firewallAnswers;
        NetworkPolicy policy = lmv_platform::readNetworkPolicyFrom(
            c.networks, c.withFirewall ? &firewall : nullptr, kProgram, 8254, 8255);
        EXPECT_EQ(policy.profile, c.profile);
        EXPECT_EQ(policy.firewall, c.permission);
    }
}

TEST(NetworkPolicyWindows, UnderWineTheSystemsPlaceholdersReadAsUnknown) {
    // The lookup adds no reference to the module, so there is nothing to free. Wine's ntdll
    // exports wine_get_version and the Windows one does not, which is how the two are told apart.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) GTEST_SKIP() << "not under Wine";
    // Wine's network list calls every network public and its firewall does not say: neither
    // is something the system knows, so the doctor must not report it as a finding.
    NetworkPolicy policy = lmv_platform::readNetworkPolicy(8254, 8255);
    EXPECT_EQ(policy.profile, NetworkProfile::Unknown);
    EXPECT_EQ(policy.firewall, FirewallPermission::Unknown);
}

}  // namespace

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <netfw.h>
#include <netlistmgr.h>
// clang-format on

#include "platform/win/network_policy_win.h"

#include <vector>

namespace lmv_platform {

namespace {

template <class T>
struct Held {
    T* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
};

// The strictest category among the connected networks: Windows applies the firewall rules
// of each network's profile, so one public network is enough to turn phones away on it.
NetworkProfile profileOf(INetworkListManager* manager) {
    if (!manager) return NetworkProfile::Unknown;
    Held<IEnumNetworks> networks;
    if (FAILED(manager->GetNetworks(NLM_ENUM_NETWORK_CONNECTED, &networks.p)) || !networks.p)
        return NetworkProfile::Unknown;
    NetworkProfile strictest = NetworkProfile::Unknown;
    for (int i = 0; i < 64; ++i) {
        Held<INetwork> network;
        ULONG fetched = 0;
        if (networks.p->Next(1, &network.p, &fetched) != S_OK || fetched != 1 || !network.p) break;
        NLM_NETWORK_CATEGORY category;
        if (FAILED(network.p->GetCategory(&category))) return NetworkProfile::Unknown;
        NetworkProfile profile =
            category == NLM_NETWORK_CATEGORY_PUBLIC                 ? NetworkProfile::Public
            : category == NLM_NETWORK_CATEGORY_PRIVATE              ? NetworkProfile::Private
            : category == NLM_NETWORK_CATEGORY_DOMAIN_AUTHENTICATED ? NetworkProfile::Domain
                                                                    : NetworkProfile::Unknown;
        if (profile == NetworkProfile::Unknown) return NetworkProfile::Unknown;
        if (profile == NetworkProfile::Public || strictest == NetworkProfile::Unknown)
            strictest = profile;
    }
    return strictest;
}

// Whether the firewall lets `program` receive on the port: its own answer for this program
// and port, with every rule and the current profile taken into account.
FirewallPermission portPermission(INetFwMgr* firewall, BSTR program, uint16_t port,
                                  NET_FW_IP_PROTOCOL protocol) {
    VARIANT allowed, restricted;
    VariantInit(&allowed);
    VariantInit(&restricted);
    HRESULT hr = firewall->IsPortAllowed(program, NET_FW_IP_VERSION_ANY, port, nullptr, protocol,
                                         &allowed, &restricted);
    FirewallPermission permission = FirewallPermission::Unknown;
    if (SUCCEEDED(hr) && allowed.vt == VT_BOOL)
        permission = allowed.boolVal == VARIANT_TRUE ? FirewallPermission::Allowed
                                                     : FirewallPermission::Blocked;
    VariantClear(&allowed);
    VariantClear(&restricted);
    return permission;
}

FirewallPermission permissionOf(INetFwMgr* firewall, const std::wstring& program, uint16_t tcpPort,
                                uint16_t udpPort) {
    if (!firewall) return FirewallPermission::Unknown;
    BSTR path = SysAllocString(program.c_str());
    if (!path) return FirewallPermission::Unknown;
    FirewallPermission tcp = portPermission(firewall, path, tcpPort, NET_FW_IP_PROTOCOL_TCP);
    FirewallPermission udp = portPermission(firewall, path, udpPort, NET_FW_IP_PROTOCOL_UDP);
    SysFreeString(path);
    if (tcp == FirewallPermission::Blocked || udp == FirewallPermission::Blocked)
        return FirewallPermission::Blocked;
    if (tcp == FirewallPermission::Unknown || udp == FirewallPermission::Unknown)
        return FirewallPermission::Unknown;
    return FirewallPermission::Allowed;
}

// Wine's network list answers every network "public" from a placeholder, not from anything
// it knows: under Wine that answer says nothing, and the profile stays unknown.
bool networkListIsPlaceholder() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring thisProgram() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) return std::wstring(path.data(), n);
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

}  // namespace

NetworkPolicy readNetworkPolicyFrom(INetworkListManager* networks, INetFwMgr* firewall,
                                    const std::wstring& program, uint16_t tcpPort,
                                    uint16_t udpPort) {
    NetworkPolicy policy;
    policy.profile = profileOf(networks);
    if (!program.empty()) policy.firewall = permissionOf(firewall, program, tcpPort, udpPort);
    return policy;
}

NetworkPolicy readNetworkPolicy(uint16_t tcpPort, uint16_t udpPort) {
    // The host's main thread already has its apartment; a thread without one gets it here.
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    NetworkPolicy policy;
    {
        Held<INetworkListManager> networks;
        Held<INetFwMgr> firewall;
        if (networkListIsPlaceholder() ||
            FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL,
                                    IID_INetworkListManager,
                                    reinterpret_cast<void**>(&networks.p))))
            networks.p = nullptr;
        // The firewall's ids by __uuidof: the toolchain's uuid library lacks them.
        if (FAILED(CoCreateInstance(__uuidof(NetFwMgr), nullptr, CLSCTX_INPROC_SERVER,
                                    __uuidof(INetFwMgr), reinterpret_cast<void**>(&firewall.p))))
            firewall.p = nullptr;
        policy = readNetworkPolicyFrom(networks.p, firewall.p, thisProgram(), tcpPort, udpPort);
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return policy;
}

}  // namespace lmv_platform

// Our WebView2 declarations against the released SDK's slot order: every method the web
// tools call is called through our declarations on a fake object whose vtable entries each
// record their own index. The expected indices are the ones of Microsoft's public header
// (IUnknown's three first).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <typeinfo>
#include <utility>

#include "web_tools/webview2_interfaces.h"

namespace {

using namespace lmv_webview2;

// Calls interface methods on a fake object and compares the vtable entry the compiler picked with
// the expected index, so a method declared out of order shows up without a runtime. slotOf builds
// the fake, makes one call and reads calledSlot, which the entry that was reached has set; this
// shared variable means one call at a time. A second test compares interface ids and the sizes of
// structures. The number of slots must stay above the highest index expected, now 71, or a call
// would read past the table.
constexpr int kSlots = 80;
// At file scope because the recording functions get nothing but the object pointer and cannot
// carry a result back to the caller. The value -1 means that no slot was reached, as real indices
// start at 0.
int calledSlot = -1;

// Every slot takes the object first; the arguments after it are not looked at, and in both
// calling conventions the callee leaves them alone.
template <int N>
HResult LMV_COM_CALL recordSlot(void*) {
    // The index is part of the function's type argument, so each slot has a function of its own
    // and needs no data to know its place.
    calledSlot = N;
    return kOk;
}

template <int... N>
std::array<void*, sizeof...(N)> recordingSlots(std::integer_sequence<int, N...>) {
    // Expands to one address per index, in order: entry 0 is recordSlot<0>, entry 1 is
    // recordSlot<1>, and so on. Order matters, because an entry's position has to equal the number
    // it records.
    return {reinterpret_cast<void*>(&recordSlot<N>)...};
}

// An object whose vtable is the recording slots. The two words before the first slot say
// what a C++ vtable says there (offset to the object's top, its type), so that a checked
// build's virtual-call check sees an object of the interface's own type.
template <class Interface>
class SlotRecorder {
  public:
    // Entries 0 and 1 of the table are the two leading words and the slots start at 2, so slot 27
    // lies in table_[29].
    SlotRecorder() {
        table_[0] = nullptr;
        table_[1] = const_cast<std::type_info*>(&typeid(Interface));
        auto slots = recordingSlots(std::make_integer_sequence<int, kSlots>());
        std::copy(slots.begin(), slots.end(), table_.begin() + 2);
        // Points at slot 0, not at the start of the table, as a C++ object's vtable pointer does.
        // It points into this very recorder, so a copy would still refer to the table of the
        // original.
        object_.vtable = table_.data() + 2;
    }
    // Treats the fake as the interface, which works because a COM object begins with its vtable
    // pointer. The result is valid only as long as the recorder lives.
    Interface* operator->() { return reinterpret_cast<Interface*>(&object_); }

  private:
    // The vtable pointer is the only member since the recording functions read nothing from the
    // object.
    struct Object {
        void** vtable;
    };
    // Two words more than there are slots, for the pair in front of them.
    std::array<void*, kSlots + 2> table_;
    Object object_;
};

template <class Interface, class Call>
int slotOf(Call call) {
    SlotRecorder<Interface> recorder;
    // Reset before each call so that a call reaching no slot gives -1 and not the index left by
    // the one before.
    calledSlot = -1;
    call(recorder.operator->());
    return calledSlot;
}

TEST(WebView2Slots, EveryMethodWeCallLandsOnTheSdksSlot) {
    struct Case {
        const char* method;
        int got;
        int expected;
    };
    // The values are of no importance, since the slots do not look at them. They exist because
    // these methods take structures by value, where null cannot stand in.
    const Bounds bounds{0, 0, 1, 1};
    const Colour colour{255, 41, 41, 41};
    EventToken token{};
    // Each row makes its call while the array is being built. Null arguments are fine because no
    // real method runs. Indices count on through inherited methods: 0 to 2 belong to IUnknown, so
    // a handler's Invoke is 3, and Controller2's own methods follow those of Controller, which
    // puts its colour setter at 27. Where a property has a getter and a setter, both take a slot,
    // even if only one is called.
    const Case cases[] = {
        {"IUnknown::QueryInterface",
         slotOf<Unknown>([](Unknown* u) { u->QueryInterface(kUnknownId, nullptr); }), 0},
        {"IUnknown::AddRef", slotOf<Unknown>([](Unknown* u) { u->AddRef(); }), 1},
        {"IUnknown::Release", slotOf<Unknown>([](Unknown* u) { u->Release(); }), 2},
        {"Environment::CreateCoreWebView2Controller", slotOf<Environment>([](Environment* e) {
             e->CreateCoreWebView2Controller(nullptr, nullptr);
         }),
         3},
        {"Controller::put_IsVisible",
         slotOf<Controller>([](Controller* c) { c->put_IsVisible(1); }), 4},
        {"Controller::put_Bounds",
         slotOf<Controller>([&](Controller* c) { c->put_Bounds(bounds); }), 6},
        {"Controller::Close", slotOf<Controller>([](Controller* c) { c->Close(); }), 24},
        {"Controller::get_CoreWebView2",
         slotOf<Controller>([](Controller* c) { c->get_CoreWebView2(nullptr); }), 25},
        {"Controller2::put_DefaultBackgroundColor",
         slotOf<Controller2>([&](Controller2* c) { c->put_DefaultBackgroundColor(colour); }), 27},
        {"CoreWebView2::get_Settings",
         slotOf<CoreWebView2>([](CoreWebView2* w) { w->get_Settings(nullptr); }), 3},
        {"CoreWebView2::Navigate",
         slotOf<CoreWebView2>([](CoreWebView2* w) { w->Navigate(nullptr); }), 5},
        {"CoreWebView2::add_NavigationStarting",
         slotOf<CoreWebView2>([&](CoreWebView2* w) { w->add_NavigationStarting(nullptr, &token); }),
         7},
        {"CoreWebView2::AddScriptToExecuteOnDocumentCreated",
         slotOf<CoreWebView2>(
             [](CoreWebView2* w) { w->AddScriptToExecuteOnDocumentCreated(nullptr, nullptr); }),
         27},
        {"CoreWebView2::PostWebMessageAsJson",
         slotOf<CoreWebView2>([](CoreWebView2* w) { w->PostWebMessageAsJson(nullptr); }), 32},
        {"CoreWebView2::add_WebMessageReceived",
         slotOf<CoreWebView2>([&](CoreWebView2* w) { w->add_WebMessageReceived(nullptr, &token); }),
         34},
        {"CoreWebView2::add_NewWindowRequested",
         slotOf<CoreWebView2>([&](CoreWebView2* w) { w->add_NewWindowRequested(nullptr, &token); }),
         44},
        {"CoreWebView2_3::SetVirtualHostNameToFolderMapping",
         slotOf<CoreWebView2_3>([](CoreWebView2_3* w) {
             // The highest index in the table. It depends on the whole chain of inherited
             // interfaces, so one method left out or added in a base shifts it.
             w->SetVirtualHostNameToFolderMapping(nullptr, nullptr, kHostResourceAccessDenyCors);
         }),
         71},
        {"Settings::put_IsWebMessageEnabled",
         slotOf<Settings>([](Settings* s) { s->put_IsWebMessageEnabled(1); }), 6},
        {"Settings::put_IsStatusBarEnabled",
         slotOf<Settings>([](Settings* s) { s->put_IsStatusBarEnabled(0); }), 10},
        {"Settings::put_AreDevToolsEnabled",
         slotOf<Settings>([](Settings* s) { s->put_AreDevToolsEnabled(0); }), 12},
        {"Settings::put_AreDefaultContextMenusEnabled",
         slotOf<Settings>([](Settings* s) { s->put_AreDefaultContextMenusEnabled(0); }), 14},
        {"Settings::put_IsZoomControlEnabled",
         slotOf<Settings>([](Settings* s) { s->put_IsZoomControlEnabled(0); }), 18},
        {"CoreWebView2::remove_NavigationStarting",
         slotOf<CoreWebView2>([&](CoreWebView2* w) { w->remove_NavigationStarting(token); }), 8},
        {"CoreWebView2::remove_WebMessageReceived",
         slotOf<CoreWebView2>([&](CoreWebView2* w) { w->remove_WebMessageReceived(token); }), 35},
        {"CoreWebView2::remove_NewWindowRequested",
         slotOf<CoreWebView2>([&](CoreWebView2* w) { w->remove_NewWindowRequested(token); }), 45},
        {"WebMessageReceivedArgs::get_Source",
         slotOf<WebMessageReceivedArgs>([](WebMessageReceivedArgs* a) { a->get_Source(nullptr); }),
         3},
        {"WebMessageReceivedArgs::get_WebMessageAsJson",
         slotOf<WebMessageReceivedArgs>(
             [](WebMessageReceivedArgs* a) { a->get_WebMessageAsJson(nullptr); }),
         4},
        {"NavigationStartingArgs::get_Uri",
         slotOf<NavigationStartingArgs>([](NavigationStartingArgs* a) { a->get_Uri(nullptr); }), 3},
        {"NavigationStartingArgs::put_Cancel",
         slotOf<NavigationStartingArgs>([](NavigationStartingArgs* a) { a->put_Cancel(1); }), 8},
        {"NewWindowRequestedArgs::get_Uri",
         slotOf<NewWindowRequestedArgs>([](NewWindowRequestedArgs* a) { a->get_Uri(nullptr); }), 3},
        {"NewWindowRequestedArgs::put_Handled",
         slotOf<NewWindowRequestedArgs>([](NewWindowRequestedArgs* a) { a->put_Handled(1); }), 6},
        {"EnvironmentCompletedHandler::Invoke",
         slotOf<EnvironmentCompletedHandler>(
             [](EnvironmentCompletedHandler* h) { h->Invoke(kOk, nullptr); }),
         3},
        {"ControllerCompletedHandler::Invoke",
         slotOf<ControllerCompletedHandler>(
             [](ControllerCompletedHandler* h) { h->Invoke(kOk, nullptr); }),
         3},
        {"WebMessageReceivedHandler::Invoke",
         slotOf<WebMessageReceivedHandler>(
             [](WebMessageReceivedHandler* h) { h->Invoke(nullptr, nullptr); }),
         3},
        {"NavigationStartingHandler::Invoke",
         slotOf<NavigationStartingHandler>(
             [](NavigationStartingHandler* h) { h->Invoke(nullptr, nullptr); }),
         3},
        {"NewWindowRequestedHandler::Invoke",
         slotOf<NewWindowRequestedHandler>(
             [](NewWindowRequestedHandler* h) { h->Invoke(nullptr, nullptr); }),
         3},
        {"AddScriptCompletedHandler::Invoke",
         slotOf<AddScriptCompletedHandler>(
             [](AddScriptCompletedHandler* h) { h->Invoke(kOk, nullptr); }),
         3},
    };
    // The calls are already made, so this only compares. EXPECT lets the loop go on, and a shifted
    // declaration then shows how many methods moved with it.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.method;
}

// An id in the registry's form, as the SDK's header and Microsoft's documentation write it.
std::string registryForm(const InterfaceId& id) {
    // The form takes 32 digits and 4 dashes, 36 characters, plus the end mark, so 40 is enough.
    char text[40];
    // The first three fields are printed as numbers, the last eight bytes one by one with a dash
    // after the second. For IUnknown those bytes give c000-000000000046. Digits are in lower case,
    // as in the expected texts, because the comparison is exact.
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(id.data1), id.data2, id.data3, id.data4[0], id.data4[1],
                  id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    return text;
}

// Every id we ask for or answer to, whole, against the released SDK's (a pre-release header's
// ICoreWebView2 id began 189b8aaf): one wrong byte and QueryInterface finds nothing.
TEST(WebView2Slots, TheInterfaceIdsAreTheReleasedOnes) {
    struct Case {
        const char* interfaceName;
        // A reference to the constant the web tools themselves use, so the check covers that
        // object and not a copy.
        const InterfaceId& id;
        const char* released;
    };
    const Case cases[] = {
        {"IUnknown", kUnknownId, "00000000-0000-0000-c000-000000000046"},
        {"ICoreWebView2Environment", kEnvironmentId, "b96d755e-0319-4e92-a296-23436f46a1fc"},
        {"ICoreWebView2Controller", kControllerId, "4d00c0d1-9434-4eb6-8078-8697a560334f"},
        {"ICoreWebView2Controller2", kController2Id, "c979903e-d4ca-4228-92eb-47ee3fa96eab"},
        {"ICoreWebView2", kCoreWebView2Id, "76eceacb-0462-4d94-ac83-423a6793775e"},
        {"ICoreWebView2_2", kCoreWebView2_2Id, "9e8f0cf8-e670-4b5e-b2bc-73e061e3184c"},
        {"ICoreWebView2_3", kCoreWebView2_3Id, "a0d6df20-3b92-416d-aa0c-437a9c727857"},
        {"ICoreWebView2Settings", kSettingsId, "e562e4f0-d7fa-43ac-8d71-c05150499f00"},
        {"ICoreWebView2WebMessageReceivedEventArgs", kWebMessageReceivedArgsId,
         "0f99a40c-e962-4207-9e92-e3d542eff849"},
        {"ICoreWebView2NavigationStartingEventArgs", kNavigationStartingArgsId,
         "5b495469-e119-438a-9b18-7604f25f2e49"},
        {"ICoreWebView2NewWindowRequestedEventArgs", kNewWindowRequestedArgsId,
         "34acb11c-fc37-4418-9132-f9c21d1eafb9"},
        {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
         kEnvironmentCompletedHandlerId, "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"},
        {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler", kControllerCompletedHandlerId,
         "6c4819f3-c9b7-4260-8127-c9f5bde7f68c"},
        {"ICoreWebView2WebMessageReceivedEventHandler", kWebMessageReceivedHandlerId,
         "57213f19-00e6-49fa-8e07-898ea01ecbd2"},
        {"ICoreWebView2NavigationStartingEventHandler", kNavigationStartingHandlerId,
         "9adbe429-f36d-432b-9ddc-f8881fbd76e3"},
        {"ICoreWebView2NewWindowRequestedEventHandler", kNewWindowRequestedHandlerId,
         "d4c185fe-c81c-4989-97af-2d3fa7ab5651"},
        {"ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler",
         kAddScriptCompletedHandlerId, "b99369f3-9b11-47b5-bc6f-8e7895fcea17"},
    };
    // The left side is a std::string, so the texts are compared by content and not by address.
    for (const Case& c : cases) EXPECT_EQ(registryForm(c.id), c.released) << c.interfaceName;
    // The sizes matter because these structures cross the binary interface: an id is 4 + 2 + 2 + 8
    // bytes, bounds are four 4-byte values and a colour is four single bytes. Padding or a wider
    // field would make the other side read wrong values even with the right slot.
    EXPECT_EQ(sizeof(InterfaceId), 16u);
    EXPECT_EQ(sizeof(Bounds), 16u);
    EXPECT_EQ(sizeof(Colour), 4u);
}

}  // namespace

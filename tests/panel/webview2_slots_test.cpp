// Our WebView2 declarations against the released SDK's slot order: every method the web
// tools call is called through our declarations on a fake object whose vtable entries each
// record their own index. The expected indices are the ones of Microsoft's public header
// (IUnknown's three first).
#include <gtest/gtest.h>

#include <array>
#include <typeinfo>
#include <utility>

#include "panel/webview2_interfaces.h"

namespace {

using namespace lmv_webview2;

// Has to exceed the highest index expected below, which is 71. A call beyond the table would jump
// through whatever memory follows it.
constexpr int kSlots = 80;
// Global because a vtable entry is a plain function pointer with nowhere to keep a result. -1
// means that no slot has been called.
int calledSlot = -1;

// Every slot takes the object first; the arguments after it are not looked at, and in both
// calling conventions the callee leaves them alone.
template <int N>
HResult LMV_COM_CALL recordSlot(void*) {
    // N is fixed at compile time, so each instantiation is a separate function that knows its own
    // position.
    calledSlot = N;
    return kOk;
}

// Expands the sequence 0, 1, 2, ... into the addresses of recordSlot<0>, recordSlot<1>,
// recordSlot<2> and so on, so an entry's place in the array equals the number it records.
template <int... N>
std::array<void*, sizeof...(N)> recordingSlots(std::integer_sequence<int, N...>) {
    return {reinterpret_cast<void*>(&recordSlot<N>)...};
}

// An object whose vtable is the recording slots. The two words before the first slot say
// what a C++ vtable says there (offset to the object's top, its type), so that a checked
// build's virtual-call check sees an object of the interface's own type.
template <class Interface>
class SlotRecorder {
  public:
    // Lays out the two leading words and then the slots, so slot n sits in table_[n + 2]; slot 25,
    // for example, is table_[27]. The object's pointer skips the two words, as a compiled virtual
    // call counts from the first slot.
    SlotRecorder() {
        table_[0] = nullptr;
        table_[1] = const_cast<std::type_info*>(&typeid(Interface));
        auto slots = recordingSlots(std::make_integer_sequence<int, kSlots>());
        std::copy(slots.begin(), slots.end(), table_.begin() + 2);
        // Points into this recorder's own table_, so a recorder must be used where it was
        // constructed: a copy would still point at the table of the original.
        object_.vtable = table_.data() + 2;
    }
    // No Interface object is ever constructed. The cast works because a virtual call needs only
    // the table pointer at the start of the object, which is all that Object holds.
    Interface* operator->() { return reinterpret_cast<Interface*>(&object_); }

  private:
    struct Object {
        void** vtable;
    };
    std::array<void*, kSlots + 2> table_;
    Object object_;
};

// Makes one call through the real declaration and returns the index it landed on. The compiler
// picks the slot from the order of the virtual methods in Interface, which is exactly what is
// being tested.
template <class Interface, class Call>
int slotOf(Call call) {
    SlotRecorder<Interface> recorder;
    // Cleared for each call, so one that reaches no slot gives -1 instead of repeating the
    // previous result.
    calledSlot = -1;
    // The operator is called by name to get the bare pointer, as the lambdas take an Interface*
    // and not a recorder.
    call(recorder.operator->());
    return calledSlot;
}

TEST(WebView2Slots, EveryMethodWeCallLandsOnTheSdksSlot) {
    // got is filled in while the array is being built. The initialisers run in order and each
    // slotOf returns its result before the next call overwrites calledSlot.
    struct Case {
        const char* method;
        int got;
        int expected;
    };
    // Passed by value, so these calls also push a structure through the declared signature. The
    // contents do not matter, as no slot looks at them.
    const Bounds bounds{0, 0, 1, 1};
    const Colour colour{255, 41, 41, 41};
    EventToken token{};
    const Case cases[] = {
        {"IUnknown::QueryInterface",
         slotOf<Unknown>([](Unknown* u) { u->QueryInterface(kUnknownId, nullptr); }), 0},
        {"IUnknown::AddRef", slotOf<Unknown>([](Unknown* u) { u->AddRef(); }), 1},
        {"IUnknown::Release", slotOf<Unknown>([](Unknown* u) { u->Release(); }), 2},
        {"Environment::CreateCoreWebView2Controller", slotOf<Environment>([](Environment* e) {
             // Null arguments are fine throughout the table, because the recording functions never
             // read them. The expected 3 is the first place after the three methods of IUnknown.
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
             // The high index comes from inheritance: a derived interface keeps its base's slots
             // and appends its own. Adding or removing a method in a base declaration therefore
             // shifts this number too, even if the derived one is untouched.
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
    // Compared only after all calls are done, and with EXPECT, so one shifted declaration shows up
    // as a full list of the methods it moved.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.method;
}

// The ids a released runtime answers (a pre-release header's ICoreWebView2 id began 189B8AAF).
TEST(WebView2Slots, TheInterfaceIdsAreTheReleasedOnes) {
    // The first 32 bits are enough to tell these interfaces apart. A wrong id would not fail to
    // compile; QueryInterface would just refuse it at run time.
    EXPECT_EQ(kCoreWebView2Id.data1, 0x76ECEACBu);
    EXPECT_EQ(kCoreWebView2_3Id.data1, 0xA0D6DF20u);
    EXPECT_EQ(kController2Id.data1, 0xC979903Eu);
    // The first and last of the eight trailing bytes, which shows that they are stored in written
    // order and not swapped like a number.
    EXPECT_EQ(kUnknownId.data4[0], 0xC0);
    EXPECT_EQ(kUnknownId.data4[7], 0x46);
    // Sizes are part of the binary contract. The id is 4 + 2 + 2 + 8 bytes, the bounds four 4-byte
    // numbers and the colour four single bytes; padding or a wider field would change how the
    // by-value arguments are passed.
    EXPECT_EQ(sizeof(InterfaceId), 16u);
    EXPECT_EQ(sizeof(Bounds), 16u);
    EXPECT_EQ(sizeof(Colour), 4u);
}

}  // namespace

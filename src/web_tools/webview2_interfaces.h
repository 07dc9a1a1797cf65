// Our declarations of the WebView2 interfaces the web tools call, laid out slot for slot as in
// the released WebView2 SDK (1.0 and later; checked against the 1.0.2903.40 header), with the
// released interface ids. A runtime answers only those ids and calls only those slots, so the
// order of every interface below is fixed: a method we never call keeps its place as a
// placeholder that no one here calls. Both builds compile them: on Windows they are COM
// interfaces; on Linux the runtime over Chromium implements the same layout.
#pragma once

#include <cstdint>

#include "platform/com_abi.h"

namespace lmv_webview2 {

using HResult = int32_t;
using Bool = int32_t;
// Text crosses the interfaces as zero-terminated UTF-16.
using WideChar = lmv_platform::ComWideChar;

// failed() looks at the sign alone, so this zero and the positive success codes both count as
// success.
constexpr HResult kOk = 0;
// The system's error codes have the top bit set, so the cast from unsigned turns each into a
// negative number: 0x80004001 becomes -2147467263. That sign is what failed() tests.
constexpr HResult kNotImplemented = static_cast<HResult>(0x80004001u);
constexpr HResult kNoInterface = static_cast<HResult>(0x80004002u);
constexpr HResult kPointer = static_cast<HResult>(0x80004003u);
// onController reports this code when the controller gives no web view, so the user's message then
// shows 0x80004005 whatever code the call itself returned.
constexpr HResult kFail = static_cast<HResult>(0x80004005u);
constexpr HResult kInvalidArgument = static_cast<HResult>(0x80070057u);
// Win32 error 2 wrapped as an HRESULT: 0x8007 marks a Win32 code and the low 16 bits hold it.
// Attach compares against this exact value to tell the user that the runtime is missing rather
// than show a bare error number.
constexpr HResult kFileNotFound = static_cast<HResult>(0x80070002u);
// A success here does not prove that an out-pointer was filled, which is why the callers in
// start.cpp test the pointer for null as well.
inline bool failed(HResult hr) {
    return hr < 0;
}

// Same layout as the system's GUID.
struct InterfaceId {
    // The four fields take 4 + 2 + 2 + 8 = 16 bytes with no padding. The first three are native
    // integers and the last eight stay single bytes in written order, so an id copied from its
    // text form must be split the same way.
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
    // Compares every field, all eight bytes of data4 included. An implementation of QueryInterface
    // can match ids with it directly.
    bool operator==(const InterfaceId&) const = default;
};

// These are edges, not a position and a size. ResizeToParent can pass the width as right and the
// height as bottom because left and top are 0; with left at 10, an 800 wide view would need right
// at 810.
struct Bounds {  // the system's RECT
    int32_t left, top, right, bottom;
};
// Crosses the interface by value as four bytes, so the field order is part of the binary contract.
// kPanelBackground {255, 41, 41, 41} is therefore an opaque dark grey.
struct Colour {  // COREWEBVIEW2_COLOR: alpha first
    uint8_t a, r, g, b;
};
// Filled by an add_ method and handed back by value to the matching remove_ method. A token means
// something only to the event that issued it, so WebTools keeps one for each of its three events.
struct EventToken {
    int64_t value;
};

// The host-resource access kind of a virtual host mapping that lets the page read its own
// folder but keeps other origins from reading it.
constexpr int32_t kHostResourceAccessDenyCors = 2;

// Placeholders fill the slots of methods we never call; they keep the layout and, in our own
// implementations (the test loader, the runtime over Chromium), answer "not implemented".
#define LMV_WEBVIEW2_UNUSED(name)         \
    virtual HResult LMV_COM_CALL name() { \
        return kNotImplemented;           \
    }

// These three methods take slots 0 to 2 of every interface below, so the first method of a
// directly derived interface sits in slot 3.
struct Unknown {
    // On success the object comes back with a reference added for the caller. loadPage and
    // onController release what they get this way as soon as they have used it.
    virtual HResult LMV_COM_CALL QueryInterface(const InterfaceId& id, void** object) = 0;
    // Pointers passed into a completion are borrowed for that call. onController adds a reference
    // before it stores the controller, and Detach gives that one back.
    virtual uint32_t LMV_COM_CALL AddRef() = 0;
    virtual uint32_t LMV_COM_CALL Release() = 0;

  protected:
    // Deliberately not virtual: a virtual destructor would add entries to the method table and
    // move every later slot away from where the runtime expects it.
    ~Unknown() = default;  // released, never deleted through this type
};

// The interfaces and their handlers name each other through pointers, so these names must be known
// before the first full definition.
struct CoreWebView2;
struct EnvironmentCompletedHandler;
struct ControllerCompletedHandler;
struct WebMessageReceivedHandler;
struct NavigationStartingHandler;
struct NewWindowRequestedHandler;
struct AddScriptCompletedHandler;

struct Environment : Unknown {
    // The return value says only whether the creation could begin; the controller or a later error
    // arrives through the handler. environmentStep therefore reports failures from the call, and
    // controllerStep those from the completion.
    virtual HResult LMV_COM_CALL
    CreateCoreWebView2Controller(void* parentWindow, ControllerCompletedHandler* handler) = 0;
    // A placeholder has no parameters, unlike the real method. That does not disturb the layout,
    // since a slot is one pointer whatever the signature, but a method must get its true signature
    // here before anyone calls it.
    LMV_WEBVIEW2_UNUSED(CreateWebResourceResponse)
    LMV_WEBVIEW2_UNUSED(get_BrowserVersionString)
    LMV_WEBVIEW2_UNUSED(add_NewBrowserVersionAvailable)
    LMV_WEBVIEW2_UNUSED(remove_NewBrowserVersionAvailable)

  protected:
    // Repeated in each derived interface because the implicit destructor would be public and would
    // allow a delete through this type.
    ~Environment() = default;
};

// Counting from 0 with the three inherited slots, put_IsVisible is slot 4, put_Bounds 6, Close 24
// and get_CoreWebView2 25. Close shuts the web view down, which dropping a reference need not do
// while others hold one, so Detach calls it before Release.
struct Controller : Unknown {
    LMV_WEBVIEW2_UNUSED(get_IsVisible)
    virtual HResult LMV_COM_CALL put_IsVisible(Bool visible) = 0;
    LMV_WEBVIEW2_UNUSED(get_Bounds)
    virtual HResult LMV_COM_CALL put_Bounds(Bounds bounds) = 0;
    LMV_WEBVIEW2_UNUSED(get_ZoomFactor)
    LMV_WEBVIEW2_UNUSED(put_ZoomFactor)
    LMV_WEBVIEW2_UNUSED(add_ZoomFactorChanged)
    LMV_WEBVIEW2_UNUSED(remove_ZoomFactorChanged)
    LMV_WEBVIEW2_UNUSED(SetBoundsAndZoomFactor)
    LMV_WEBVIEW2_UNUSED(MoveFocus)
    LMV_WEBVIEW2_UNUSED(add_MoveFocusRequested)
    LMV_WEBVIEW2_UNUSED(remove_MoveFocusRequested)
    LMV_WEBVIEW2_UNUSED(add_GotFocus)
    LMV_WEBVIEW2_UNUSED(remove_GotFocus)
    LMV_WEBVIEW2_UNUSED(add_LostFocus)
    LMV_WEBVIEW2_UNUSED(remove_LostFocus)
    LMV_WEBVIEW2_UNUSED(add_AcceleratorKeyPressed)
    LMV_WEBVIEW2_UNUSED(remove_AcceleratorKeyPressed)
    LMV_WEBVIEW2_UNUSED(get_ParentWindow)
    LMV_WEBVIEW2_UNUSED(put_ParentWindow)
    LMV_WEBVIEW2_UNUSED(NotifyParentWindowPositionChanged)
    virtual HResult LMV_COM_CALL Close() = 0;
    // Hands out a reference that the caller owns. WebTools keeps it in webView until Detach
    // releases it.
    virtual HResult LMV_COM_CALL get_CoreWebView2(CoreWebView2** webView) = 0;

  protected:
    ~Controller() = default;
};

// Adds its slots after Controller's last, from 26 on. Reach it through QueryInterface, not a cast:
// a runtime without this interface has no such slots, and onController then simply leaves the
// background colour alone.
struct Controller2 : Controller {
    LMV_WEBVIEW2_UNUSED(get_DefaultBackgroundColor)
    virtual HResult LMV_COM_CALL put_DefaultBackgroundColor(Colour colour) = 0;

  protected:
    ~Controller2() = default;
};

// Changes to the settings take effect at the next navigation, so onController configures them
// before loadPage navigates.
struct Settings : Unknown {
    LMV_WEBVIEW2_UNUSED(get_IsScriptEnabled)
    LMV_WEBVIEW2_UNUSED(put_IsScriptEnabled)
    LMV_WEBVIEW2_UNUSED(get_IsWebMessageEnabled)
    virtual HResult LMV_COM_CALL put_IsWebMessageEnabled(Bool enabled) = 0;
    LMV_WEBVIEW2_UNUSED(get_AreDefaultScriptDialogsEnabled)
    LMV_WEBVIEW2_UNUSED(put_AreDefaultScriptDialogsEnabled)
    LMV_WEBVIEW2_UNUSED(get_IsStatusBarEnabled)
    virtual HResult LMV_COM_CALL put_IsStatusBarEnabled(Bool enabled) = 0;
    LMV_WEBVIEW2_UNUSED(get_AreDevToolsEnabled)
    virtual HResult LMV_COM_CALL put_AreDevToolsEnabled(Bool enabled) = 0;
    LMV_WEBVIEW2_UNUSED(get_AreDefaultContextMenusEnabled)
    virtual HResult LMV_COM_CALL put_AreDefaultContextMenusEnabled(Bool enabled) = 0;
    LMV_WEBVIEW2_UNUSED(get_AreHostObjectsAllowed)
    LMV_WEBVIEW2_UNUSED(put_AreHostObjectsAllowed)
    LMV_WEBVIEW2_UNUSED(get_IsZoomControlEnabled)
    virtual HResult LMV_COM_CALL put_IsZoomControlEnabled(Bool enabled) = 0;
    LMV_WEBVIEW2_UNUSED(get_IsBuiltInErrorPageEnabled)
    LMV_WEBVIEW2_UNUSED(put_IsBuiltInErrorPageEnabled)

  protected:
    ~Settings() = default;
};

// Set-up order matters to these methods. An added script runs in documents created afterwards, and
// the events reach only handlers already added, so onController does both before Navigate.
struct CoreWebView2 : Unknown {
    // The settings object comes with a reference for the caller, which configureSettings releases
    // at its end.
    virtual HResult LMV_COM_CALL get_Settings(Settings** settings) = 0;
    LMV_WEBVIEW2_UNUSED(get_Source)
    virtual HResult LMV_COM_CALL Navigate(const WideChar* uri) = 0;
    LMV_WEBVIEW2_UNUSED(NavigateToString)
    virtual HResult LMV_COM_CALL add_NavigationStarting(NavigationStartingHandler* handler,
                                                        EventToken* token) = 0;
    // Takes the token that add_NavigationStarting wrote. Detach has to call it while it still
    // holds the web view, so before Release.
    virtual HResult LMV_COM_CALL remove_NavigationStarting(EventToken token) = 0;
    LMV_WEBVIEW2_UNUSED(add_ContentLoading)
    LMV_WEBVIEW2_UNUSED(remove_ContentLoading)
    LMV_WEBVIEW2_UNUSED(add_SourceChanged)
    LMV_WEBVIEW2_UNUSED(remove_SourceChanged)
    LMV_WEBVIEW2_UNUSED(add_HistoryChanged)
    LMV_WEBVIEW2_UNUSED(remove_HistoryChanged)
    LMV_WEBVIEW2_UNUSED(add_NavigationCompleted)
    LMV_WEBVIEW2_UNUSED(remove_NavigationCompleted)
    LMV_WEBVIEW2_UNUSED(add_FrameNavigationStarting)
    LMV_WEBVIEW2_UNUSED(remove_FrameNavigationStarting)
    LMV_WEBVIEW2_UNUSED(add_FrameNavigationCompleted)
    LMV_WEBVIEW2_UNUSED(remove_FrameNavigationCompleted)
    LMV_WEBVIEW2_UNUSED(add_ScriptDialogOpening)
    LMV_WEBVIEW2_UNUSED(remove_ScriptDialogOpening)
    LMV_WEBVIEW2_UNUSED(add_PermissionRequested)
    LMV_WEBVIEW2_UNUSED(remove_PermissionRequested)
    LMV_WEBVIEW2_UNUSED(add_ProcessFailed)
    LMV_WEBVIEW2_UNUSED(remove_ProcessFailed)
    virtual HResult LMV_COM_CALL AddScriptToExecuteOnDocumentCreated(
        const WideChar* script, AddScriptCompletedHandler* handler) = 0;
    LMV_WEBVIEW2_UNUSED(RemoveScriptToExecuteOnDocumentCreated)
    LMV_WEBVIEW2_UNUSED(ExecuteScript)
    LMV_WEBVIEW2_UNUSED(CapturePreview)
    LMV_WEBVIEW2_UNUSED(Reload)
    virtual HResult LMV_COM_CALL PostWebMessageAsJson(const WideChar* json) = 0;
    LMV_WEBVIEW2_UNUSED(PostWebMessageAsString)
    virtual HResult LMV_COM_CALL add_WebMessageReceived(WebMessageReceivedHandler* handler,
                                                        EventToken* token) = 0;
    virtual HResult LMV_COM_CALL remove_WebMessageReceived(EventToken token) = 0;
    LMV_WEBVIEW2_UNUSED(CallDevToolsProtocolMethod)
    LMV_WEBVIEW2_UNUSED(get_BrowserProcessId)
    LMV_WEBVIEW2_UNUSED(get_CanGoBack)
    LMV_WEBVIEW2_UNUSED(get_CanGoForward)
    LMV_WEBVIEW2_UNUSED(GoBack)
    LMV_WEBVIEW2_UNUSED(GoForward)
    LMV_WEBVIEW2_UNUSED(GetDevToolsProtocolEventReceiver)
    LMV_WEBVIEW2_UNUSED(Stop)
    virtual HResult LMV_COM_CALL add_NewWindowRequested(NewWindowRequestedHandler* handler,
                                                        EventToken* token) = 0;
    virtual HResult LMV_COM_CALL remove_NewWindowRequested(EventToken token) = 0;
    // The placeholders from here on cannot be dropped as a harmless tail: CoreWebView2_2 and
    // CoreWebView2_3 continue this table, and their slots would all move up.
    LMV_WEBVIEW2_UNUSED(add_DocumentTitleChanged)
    LMV_WEBVIEW2_UNUSED(remove_DocumentTitleChanged)
    LMV_WEBVIEW2_UNUSED(get_DocumentTitle)
    LMV_WEBVIEW2_UNUSED(AddHostObjectToScript)
    LMV_WEBVIEW2_UNUSED(RemoveHostObjectFromScript)
    LMV_WEBVIEW2_UNUSED(OpenDevToolsWindow)
    LMV_WEBVIEW2_UNUSED(add_ContainsFullScreenElementChanged)
    LMV_WEBVIEW2_UNUSED(remove_ContainsFullScreenElementChanged)
    LMV_WEBVIEW2_UNUSED(get_ContainsFullScreenElement)
    LMV_WEBVIEW2_UNUSED(add_WebResourceRequested)
    LMV_WEBVIEW2_UNUSED(remove_WebResourceRequested)
    LMV_WEBVIEW2_UNUSED(AddWebResourceRequestedFilter)
    LMV_WEBVIEW2_UNUSED(RemoveWebResourceRequestedFilter)
    LMV_WEBVIEW2_UNUSED(add_WindowCloseRequested)
    LMV_WEBVIEW2_UNUSED(remove_WindowCloseRequested)

  protected:
    ~CoreWebView2() = default;
};

// None of its own methods is called. It stands here to give CoreWebView2_3 the right start:
// CoreWebView2 ends at slot 60, and these seven fill 61 to 67.
struct CoreWebView2_2 : CoreWebView2 {
    LMV_WEBVIEW2_UNUSED(add_WebResourceResponseReceived)
    LMV_WEBVIEW2_UNUSED(remove_WebResourceResponseReceived)
    LMV_WEBVIEW2_UNUSED(NavigateWithWebResourceRequest)
    LMV_WEBVIEW2_UNUSED(add_DOMContentLoaded)
    LMV_WEBVIEW2_UNUSED(remove_DOMContentLoaded)
    LMV_WEBVIEW2_UNUSED(get_CookieManager)
    LMV_WEBVIEW2_UNUSED(get_Environment)

  protected:
    ~CoreWebView2_2() = default;
};

// SetVirtualHostNameToFolderMapping lands in slot 71, after 68 to 70. When a runtime does not
// answer this interface's id, loadPage falls back to the page's file address.
struct CoreWebView2_3 : CoreWebView2_2 {
    LMV_WEBVIEW2_UNUSED(TrySuspend)
    LMV_WEBVIEW2_UNUSED(Resume)
    LMV_WEBVIEW2_UNUSED(get_IsSuspended)
    virtual HResult LMV_COM_CALL SetVirtualHostNameToFolderMapping(const WideChar* hostName,
                                                                   const WideChar* folder,
                                                                   int32_t accessKind) = 0;
    LMV_WEBVIEW2_UNUSED(ClearVirtualHostNameToFolderMapping)

  protected:
    ~CoreWebView2_3() = default;
};

// Borrowed for the length of Invoke; onMessage reads both texts at once and keeps no pointer to
// the arguments.
struct WebMessageReceivedArgs : Unknown {
    // The address of the document that posted the message.
    virtual HResult LMV_COM_CALL get_Source(WideChar** source) = 0;
    // The text is JSON even for a plain string: a page that posts hi is delivered as "hi" with its
    // quotes. The caller must free it, which onMessage leaves to takeRuntimeText.
    virtual HResult LMV_COM_CALL get_WebMessageAsJson(WideChar** json) = 0;
    LMV_WEBVIEW2_UNUSED(TryGetWebMessageAsString)

  protected:
    ~WebMessageReceivedArgs() = default;
};

// The runtime reads the cancel flag when Invoke returns, so a filter must decide within the call.
struct NavigationStartingArgs : Unknown {
    virtual HResult LMV_COM_CALL get_Uri(WideChar** uri) = 0;
    LMV_WEBVIEW2_UNUSED(get_IsUserInitiated)
    LMV_WEBVIEW2_UNUSED(get_IsRedirected)
    LMV_WEBVIEW2_UNUSED(get_RequestHeaders)
    LMV_WEBVIEW2_UNUSED(get_Cancel)
    virtual HResult LMV_COM_CALL put_Cancel(Bool cancel) = 0;
    LMV_WEBVIEW2_UNUSED(get_NavigationId)

  protected:
    ~NavigationStartingArgs() = default;
};

// Marking the request as handled without supplying a new window means that none opens. Left
// unhandled, the runtime would open a popup of its own.
struct NewWindowRequestedArgs : Unknown {
    virtual HResult LMV_COM_CALL get_Uri(WideChar** uri) = 0;
    LMV_WEBVIEW2_UNUSED(put_NewWindow)
    LMV_WEBVIEW2_UNUSED(get_NewWindow)
    virtual HResult LMV_COM_CALL put_Handled(Bool handled) = 0;
    LMV_WEBVIEW2_UNUSED(get_Handled)
    LMV_WEBVIEW2_UNUSED(get_IsUserInitiated)
    LMV_WEBVIEW2_UNUSED(GetDeferral)
    LMV_WEBVIEW2_UNUSED(get_WindowFeatures)

  protected:
    ~NewWindowRequestedArgs() = default;
};

// The six handlers: one Invoke each, after IUnknown's three.
struct EnvironmentCompletedHandler : Unknown {
    // The runtime calls slot 3 once the environment is ready or has failed. On failure the pointer
    // may be null, so environmentStep checks it along with the result.
    virtual HResult LMV_COM_CALL Invoke(HResult result, Environment* environment) = 0;
};
struct ControllerCompletedHandler : Unknown {
    // The controller may arrive after a Detach. controllerStep then closes it without taking a
    // reference, since the pointer is only lent for this call.
    virtual HResult LMV_COM_CALL Invoke(HResult result, Controller* controller) = 0;
};
struct WebMessageReceivedHandler : Unknown {
    virtual HResult LMV_COM_CALL Invoke(CoreWebView2* sender, WebMessageReceivedArgs* args) = 0;
};
struct NavigationStartingHandler : Unknown {
    virtual HResult LMV_COM_CALL Invoke(CoreWebView2* sender, NavigationStartingArgs* args) = 0;
};
struct NewWindowRequestedHandler : Unknown {
    virtual HResult LMV_COM_CALL Invoke(CoreWebView2* sender, NewWindowRequestedArgs* args) = 0;
};
// The id would serve to remove the script again. onController passes no callback for it, because
// the script stays for the life of the web view.
struct AddScriptCompletedHandler : Unknown {
    virtual HResult LMV_COM_CALL Invoke(HResult result, const WideChar* id) = 0;
};

// The released interface ids.
inline constexpr InterfaceId kUnknownId{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr InterfaceId kEnvironmentId{
    0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
inline constexpr InterfaceId kControllerId{
    0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
// An id and its type must be changed together: queryInterface casts the untyped result to whatever
// type it is given, so a mismatched pair compiles and then calls the wrong slots.
inline constexpr InterfaceId kController2Id{
    0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}};
inline constexpr InterfaceId kCoreWebView2Id{
    0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
inline constexpr InterfaceId kCoreWebView2_2Id{
    0x9E8F0CF8, 0xE670, 0x4B5E, {0xB2, 0xBC, 0x73, 0xE0, 0x61, 0xE3, 0x18, 0x4C}};
inline constexpr InterfaceId kCoreWebView2_3Id{
    0xA0D6DF20, 0x3B92, 0x416D, {0xAA, 0x0C, 0x43, 0x7A, 0x9C, 0x72, 0x78, 0x57}};
inline constexpr InterfaceId kSettingsId{
    0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}};
inline constexpr InterfaceId kWebMessageReceivedArgsId{
    0x0F99A40C, 0xE962, 0x4207, {0x9E, 0x92, 0xE3, 0xD5, 0x42, 0xEF, 0xF8, 0x49}};
inline constexpr InterfaceId kNavigationStartingArgsId{
    0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
inline constexpr InterfaceId kNewWindowRequestedArgsId{
    0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};
// The handler ids go the other way: the runtime may ask our objects for them, so start.cpp passes
// each to withHandler beside its matching handler type.
inline constexpr InterfaceId kEnvironmentCompletedHandlerId{
    0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
inline constexpr InterfaceId kControllerCompletedHandlerId{
    0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
inline constexpr InterfaceId kWebMessageReceivedHandlerId{
    0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};
inline constexpr InterfaceId kNavigationStartingHandlerId{
    0x9ADBE429, 0xF36D, 0x432B, {0x9D, 0xDC, 0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3}};
inline constexpr InterfaceId kNewWindowRequestedHandlerId{
    0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
inline constexpr InterfaceId kAddScriptCompletedHandlerId{
    0xB99369F3, 0x9B11, 0x47B5, {0xBC, 0x6F, 0x8E, 0x78, 0x95, 0xFC, 0xEA, 0x17}};

// The loader's two exports. Text from the runtime is the component system's to free
// (lmv_platform::freeComText).
using CreateEnvironmentFunction = HResult(LMV_COM_CALL*)(const WideChar* browserFolder,
                                                         const WideChar* dataFolder,
                                                         Unknown* options,
                                                         EnvironmentCompletedHandler* handler);
using BrowserVersionFunction = HResult(LMV_COM_CALL*)(const WideChar* browserFolder,
                                                      WideChar** version);
// Looked up by exact text in the loaded library. If it is not found, loaderReady reports the
// loader as missing even though the file opened.
inline constexpr char kCreateEnvironmentExport[] = "CreateCoreWebView2EnvironmentWithOptions";
// Called with a null browser folder, it asks for the installed runtime. A failure or a null text
// becomes the runtime-missing message before any creation is tried.
inline constexpr char kBrowserVersionExport[] = "GetAvailableCoreWebView2BrowserVersionString";
// Ours, for runtimes in a build without a message loop: delivers their waiting completions
// and events on the calling (main) thread. Microsoft's loader has no such export.
inline constexpr char kMessagePumpExport[] = "LmvPumpMessages";

}  // namespace lmv_webview2

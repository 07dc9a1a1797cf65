// A WebView2 loader and runtime of our own for tests, behind the plug-in's declarations:
// scripted failures, missing interfaces, completions on demand, and a record of every call.
// Built twice: with the version export, and without it (LMV_LOADER_NO_VERSION_EXPORT).
#include "tests/web_tools/scriptable_loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/utf.h"
#include "web_tools/com_object.h"
#include "web_tools/webview2_interfaces.h"

#if defined(_WIN32)
#include <objbase.h>
#include <windows.h>
#endif

using namespace lmv_webview2;

namespace {

// What the fakes do wrong. The defaults are the path where all succeeds, and a script switches
// single steps away from it. The flags for a missing environment, controller or web view give a
// null object with a success code, so they test the pointer check apart from the result check.
struct Script {
    bool versionFails = false, versionNull = false;
    // An asynchronous step can fail twice over: `create` and `controllerCall` are returned by the
    // call itself, and its handler is then not invoked, while `environment` and `controller` are
    // handed to the handler later.
    HResult create = kOk, environment = kOk, controllerCall = kOk, controller = kOk;
    bool noEnvironment = false, noController = false, noWebView = false;
    bool noController2 = false, noWebView3 = false, noSettings = false, noMapping = false;
    bool autoDeliver = false;
};

// The state shared by the exports and the fake objects. The three handler slots each own a
// reference, which keep() takes and gives back, and an empty slot means that the event cannot be
// raised.
struct Loader {
    Script script;
    bool scripted = false;
    std::string calls;
    std::deque<std::function<void()>> completions;
    std::vector<Unknown*> objects;  // every object made, for the reference count
    NavigationStartingHandler* navigation = nullptr;
    NewWindowRequestedHandler* newWindow = nullptr;
    WebMessageReceivedHandler* message = nullptr;
    std::string navigated;  // the last address the plug-in navigated to
    int handlersAdded = 0, handlersRemoved = 0;
};
// Defined before `owned`, so it is destroyed after it: the objects take themselves off this list
// in their destructors.
Loader loader;

std::string utf8(const WideChar* text) {
    return text ? lmv_platform::utf16ToUtf8(reinterpret_cast<const char16_t*>(text)) : "(null)";
}

// The copy belongs to the receiver, as strings returned by WebView2 do; nothing here frees it.
WideChar* runtimeText(const std::string& text) {
    return reinterpret_cast<WideChar*>(
        lmv_platform::copyToComText(lmv_platform::utf8ToUtf16(text)));
}

// A line goes to memory for lmvLoaderCalls and, when LMV_LOADER_RECORD names a file, to the end of
// that file. The file is closed after each line, so the record is complete up to the last call
// even if the process then dies.
void record(const std::string& line) {
    loader.calls += line + "\n";
    if (const char* file = std::getenv("LMV_LOADER_RECORD")) {
        if (FILE* out = std::fopen(file, "ab")) {
            std::fprintf(out, "%s\n", line.c_str());
            std::fclose(out);
        }
    }
}

// Reads hexadecimal, with or without 0x. The unsigned parse matters because failure codes have the
// top bit set: 80004005 is above the largest signed 32-bit value. Empty text gives 0, which is
// success.
HResult parseResult(const std::string& text) {
    return static_cast<HResult>(std::strtoul(text.c_str(), nullptr, 16));
}

// Starts from the defaults, so nothing carries over from an earlier script; null text counts as an
// empty script. "create=80004005 auto" makes the environment call fail at once and sets automatic
// delivery. Unknown words are reported on stderr and passed over.
void takeScript(const char* text) {
    loader.script = Script{};
    loader.scripted = true;
    std::istringstream words(text ? text : "");
    std::string word;
    Script& s = loader.script;
    while (words >> word) {
        // Without an equals sign find gives npos and substr returns the whole word, so `name`
        // equals `word` and `value` is empty. "controller=80004005" splits into controller and
        // 80004005.
        std::string name = word.substr(0, word.find('='));
        std::string value =
            word.find('=') == std::string::npos ? "" : word.substr(word.find('=') + 1);
        if (word == "version=fail")
            s.versionFails = true;
        else if (word == "version=null")
            s.versionNull = true;
        else if (name == "create")
            s.create = parseResult(value);
        else if (name == "environment")
            s.environment = parseResult(value);
        else if (name == "controller-call")
            s.controllerCall = parseResult(value);
        else if (name == "controller")
            s.controller = parseResult(value);
        else if (word == "no-environment")
            s.noEnvironment = true;
        else if (word == "no-controller")
            s.noController = true;
        else if (word == "no-webview")
            s.noWebView = true;
        else if (word == "no-controller2")
            s.noController2 = true;
        else if (word == "no-webview3")
            s.noWebView3 = true;
        else if (word == "no-settings")
            s.noSettings = true;
        else if (word == "no-mapping")
            s.noMapping = true;
        else if (word == "auto")
            s.autoDeliver = true;
        else
            std::fprintf(stderr, "scriptable loader: unknown word %s\n", word.c_str());
    }
}

// Lets a process that never calls lmvLoaderScript be scripted through the environment. The
// variable is read once, since takeScript sets `scripted`; a script given by a test beforehand
// takes precedence.
void ensureScript() {
    if (!loader.scripted) takeScript(std::getenv("LMV_LOADER_SCRIPT"));
}

int deliver(int count);

#if defined(_WIN32)
void CALLBACK deliverOnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    // SetTimer repeats until killed. It is stopped before delivery because a completion may run a
    // message loop of its own, in which the timer would fire again.
    KillTimer(nullptr, timer);
    deliver(-1);
}
#endif

// Completions are not run from inside the call that asked for them, so the plug-in sees its call
// return before its handler is invoked. Without "auto" they wait for lmvLoaderDeliver.
void queue(std::function<void()> completion) {
    loader.completions.push_back(std::move(completion));
#if defined(_WIN32)
    // The thread's message loop delivers it, as the runtime posts to the creating thread.
    if (loader.script.autoDeliver) SetTimer(nullptr, 0, 0, deliverOnTimer);
#endif
}

// A negative count runs until the queue is empty, including what the completions add meanwhile: an
// environment handler that asks for a controller gets it in the same call. A count of 1 stops
// between the two. The result is the number actually run.
int deliver(int count) {
    int delivered = 0;
    while ((count < 0 || delivered < count) && !loader.completions.empty()) {
        auto completion = std::move(loader.completions.front());
        // Taken off the queue before it runs, because the completion may itself add to the queue.
        loader.completions.pop_front();
        completion();
        ++delivered;
    }
    return delivered;
}

// Every object the loader made, for the reference count; each leaves the list as it goes.
class Tracked {
  public:
    explicit Tracked(Unknown* com) : com_(com) { loader.objects.push_back(com_); }
    // Virtual because `owned` deletes the objects through this base. The pointer is only compared
    // here, not used to call the object.
    virtual ~Tracked() { std::erase(loader.objects, com_); }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

  private:
    Unknown* com_;
};

// The objects made with new live until the next script: a test still looks at them after
// the plug-in let go.
std::vector<std::unique_ptr<Tracked>> owned;

// Returns a borrowed pointer; `owned` keeps the object. The fakes read the script in their
// constructors, so the interfaces they offer are settled here.
template <class T>
T* make() {
    auto object = std::make_unique<T>();
    T* raw = object.get();
    owned.push_back(std::move(object));
    return raw;
}

// The objects count their references as every COM object of ours does, and the loader's
// `owned` deletes them: a test reads a count that went to zero, or below.
template <class Interface>
class Object : public ComObject<Interface, ComLifetime::OwnedElsewhere>, public Tracked {
  public:
    explicit Object(std::vector<InterfaceId> ids)
        : ComObject<Interface, ComLifetime::OwnedElsewhere>(std::move(ids)), Tracked(this) {}
};

// Puts IUnknown in front, so the callers name just the interfaces special to their object.
std::vector<InterfaceId> idsOf(std::initializer_list<InterfaceId> ids) {
    std::vector<InterfaceId> all{kUnknownId};
    all.insert(all.end(), ids);
    return all;
}

class FakeSettings : public Object<Settings> {
  public:
    FakeSettings() : Object(idsOf({kSettingsId})) {}
    HResult LMV_COM_CALL put_IsWebMessageEnabled(Bool on) override {
        return set("IsWebMessageEnabled", on);
    }
    HResult LMV_COM_CALL put_IsStatusBarEnabled(Bool on) override {
        return set("IsStatusBarEnabled", on);
    }
    HResult LMV_COM_CALL put_AreDevToolsEnabled(Bool on) override {
        return set("AreDevToolsEnabled", on);
    }
    HResult LMV_COM_CALL put_AreDefaultContextMenusEnabled(Bool on) override {
        return set("AreDefaultContextMenusEnabled", on);
    }
    HResult LMV_COM_CALL put_IsZoomControlEnabled(Bool on) override {
        return set("IsZoomControlEnabled", on);
    }

  private:
    HResult set(const char* name, Bool on) {
        record(std::string("settings ") + name + " " + std::to_string(on));
        return kOk;
    }
};

// Puts a handler in a slot with a reference of its own, releasing the one it replaces; null just
// empties the slot. A second add for an event therefore displaces the first handler. Callers cast
// nullptr to the handler type because a bare nullptr would not let the template deduce Handler.
template <class Handler>
void keep(Handler*& slot, Handler* handler) {
    if (slot) slot->Release();
    slot = handler;
    if (slot) slot->AddRef();
}

// Lives inside its controller and holds the settings object. With "no-webview3" the id of the
// third interface is left out of the list, which is how a runtime without folder mapping is
// imitated.
class FakeWebView : public Object<CoreWebView2_3> {
  public:
    FakeWebView()
        : Object(loader.script.noWebView3
                     ? idsOf({kCoreWebView2Id, kCoreWebView2_2Id})
                     : idsOf({kCoreWebView2Id, kCoreWebView2_2Id, kCoreWebView2_3Id})) {}
    HResult LMV_COM_CALL get_Settings(Settings** out) override {
        record("webview get_Settings");
        if (loader.script.noSettings) {
            *out = nullptr;
            return kNoInterface;
        }
        // The caller receives a reference it must release, even though the object is a member and
        // is not deleted by its count.
        settings_.AddRef();
        *out = &settings_;
        return kOk;
    }
    HResult LMV_COM_CALL Navigate(const WideChar* uri) override {
        record("webview Navigate " + utf8(uri));
        // Kept as the source address for lmvLoaderMessage. No NavigationStarting event is raised
        // from here; a test does that with lmvLoaderNavigate.
        loader.navigated = utf8(uri);
        return kOk;
    }
    HResult LMV_COM_CALL add_NavigationStarting(NavigationStartingHandler* h,
                                                EventToken* t) override {
        record("webview add_NavigationStarting");
        keep(loader.navigation, h);
        ++loader.handlersAdded;
        // The tokens are fixed, 1 for navigation, 2 for messages and 3 for new windows, so
        // removing a handler with another event's token is noticed.
        if (t) t->value = 1;
        return kOk;
    }
    HResult LMV_COM_CALL remove_NavigationStarting(EventToken t) override {
        return removed("remove_NavigationStarting", t, 1, loader.navigation);
    }
    HResult LMV_COM_CALL remove_WebMessageReceived(EventToken t) override {
        return removed("remove_WebMessageReceived", t, 2, loader.message);
    }
    HResult LMV_COM_CALL remove_NewWindowRequested(EventToken t) override {
        return removed("remove_NewWindowRequested", t, 3, loader.newWindow);
    }
    HResult LMV_COM_CALL AddScriptToExecuteOnDocumentCreated(
        const WideChar* script, AddScriptCompletedHandler* h) override {
        std::string text = utf8(script);
        // The script itself is not recorded, just its length in UTF-8 bytes and a mark when it
        // contains __adobe_cep__.
        record("webview AddScriptToExecuteOnDocumentCreated " + std::to_string(text.size()) +
               " bytes" + (text.find("__adobe_cep__") != std::string::npos ? " (bridge)" : ""));
        // The captured reference keeps the handler alive until delivery, even if the plug-in drops
        // its own. The id passed to it is a local array, valid only during Invoke.
        if (h)
            queue([h = holdReference(h)] {
                WideChar id[] = {'1', 0};
                h->Invoke(kOk, id);
            });
        return kOk;
    }
    HResult LMV_COM_CALL PostWebMessageAsJson(const WideChar* json) override {
        record("webview PostWebMessageAsJson " + utf8(json));
        return kOk;
    }
    HResult LMV_COM_CALL add_WebMessageReceived(WebMessageReceivedHandler* h,
                                                EventToken* t) override {
        record("webview add_WebMessageReceived");
        keep(loader.message, h);
        ++loader.handlersAdded;
        if (t) t->value = 2;
        return kOk;
    }
    HResult LMV_COM_CALL add_NewWindowRequested(NewWindowRequestedHandler* h,
                                                EventToken* t) override {
        record("webview add_NewWindowRequested");
        keep(loader.newWindow, h);
        ++loader.handlersAdded;
        if (t) t->value = 3;
        return kOk;
    }
    HResult LMV_COM_CALL SetVirtualHostNameToFolderMapping(const WideChar* host,
                                                           const WideChar* folder,
                                                           int32_t kind) override {
        record("webview SetVirtualHostNameToFolderMapping " + utf8(host) + " " + utf8(folder) +
               " " + std::to_string(kind));
        // Here the interface is present and the call fails, a different case from "no-webview3",
        // where the interface is not offered.
        return loader.script.noMapping ? kFail : kOk;
    }

  private:
    // A removal by the token its add gave; a token that was not given is refused, as the
    // runtime refuses it.
    template <class Handler>
    HResult removed(const char* what, EventToken token, int64_t given, Handler*& slot) {
        record(std::string("webview ") + what + " " + std::to_string(token.value));
        // An emptied slot is refused like a wrong token, so a second removal, or one after Close,
        // fails and is not counted.
        if (token.value != given || !slot) return kInvalidArgument;
        keep(slot, static_cast<Handler*>(nullptr));
        ++loader.handlersRemoved;
        return kOk;
    }

    FakeSettings settings_;
};

// Made when the controller completion is delivered, with its web view as a member: the web view
// and its settings are destroyed together with it.
class FakeController : public Object<Controller2> {
  public:
    FakeController()
        : Object(loader.script.noController2 ? idsOf({kControllerId})
                                             : idsOf({kControllerId, kController2Id})) {}
    HResult LMV_COM_CALL put_IsVisible(Bool visible) override {
        record("controller put_IsVisible " + std::to_string(visible));
        return kOk;
    }
    HResult LMV_COM_CALL put_Bounds(Bounds b) override {
        record("controller put_Bounds " + std::to_string(b.left) + "," + std::to_string(b.top) +
               "," + std::to_string(b.right) + "," + std::to_string(b.bottom));
        return kOk;
    }
    // Handlers dropped here do not count as removed. A plug-in that closes without removing them
    // first still shows them in lmvLoaderHandlersHeld.
    HResult LMV_COM_CALL Close() override {
        record("controller Close");
        // The web view goes with its controller, and its handlers with it.
        keep(loader.navigation, static_cast<NavigationStartingHandler*>(nullptr));
        keep(loader.newWindow, static_cast<NewWindowRequestedHandler*>(nullptr));
        keep(loader.message, static_cast<WebMessageReceivedHandler*>(nullptr));
        return kOk;
    }
    HResult LMV_COM_CALL get_CoreWebView2(CoreWebView2** out) override {
        record("controller get_CoreWebView2");
        // Success with a null pointer: the caller has to test the pointer as well as the result.
        if (loader.script.noWebView) {
            *out = nullptr;
            return kOk;
        }
        webView_.AddRef();
        *out = &webView_;
        return kOk;
    }
    HResult LMV_COM_CALL put_DefaultBackgroundColor(Colour c) override {
        record("controller put_DefaultBackgroundColor " + std::to_string(c.a) + "," +
               std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        return kOk;
    }

  private:
    FakeWebView webView_;
};

class FakeEnvironment : public Object<Environment> {
  public:
    FakeEnvironment() : Object(idsOf({kEnvironmentId})) {}
    HResult LMV_COM_CALL CreateCoreWebView2Controller(void* parent,
                                                      ControllerCompletedHandler* h) override {
        record(std::string("environment CreateCoreWebView2Controller") +
               (parent ? "" : " (no parent)"));
        if (failed(loader.script.controllerCall)) return loader.script.controllerCall;
        queue([h = holdReference(h)] {
            // Read at delivery, yet it is the script under which the call was made, because
            // lmvLoaderScript discards waiting completions.
            const Script& s = loader.script;
            Controller* controller = nullptr;
            if (!failed(s.controller) && !s.noController) controller = make<FakeController>();
            record("deliver controller");
            // The pointer is lent for the call. A handler that wants to keep the controller must
            // take its own reference. On failure or "no-controller" it is null.
            h->Invoke(s.controller, controller);
        });
        return kOk;
    }
};

// Event arguments made on the stack for a single Invoke, so a handler must not keep them. Each
// get_Uri hands out a fresh copy, and `flag` stays false unless the derived class's setter
// receives a nonzero value.
template <class Interface>
class FakeArgs : public Object<Interface> {
  public:
    FakeArgs(const InterfaceId& id, std::string uri)
        : Object<Interface>(idsOf({id})), uri_(std::move(uri)) {}
    HResult LMV_COM_CALL get_Uri(WideChar** out) override {
        *out = runtimeText(uri_);
        return kOk;
    }
    bool flag = false;

  protected:
    std::string uri_;
};

class FakeNavigationArgs : public FakeArgs<NavigationStartingArgs> {
  public:
    explicit FakeNavigationArgs(std::string uri)
        : FakeArgs(kNavigationStartingArgsId, std::move(uri)) {}
    HResult LMV_COM_CALL put_Cancel(Bool cancel) override {
        record("navigation put_Cancel " + std::to_string(cancel));
        flag = cancel != 0;
        return kOk;
    }
};

class FakeNewWindowArgs : public FakeArgs<NewWindowRequestedArgs> {
  public:
    explicit FakeNewWindowArgs(std::string uri)
        : FakeArgs(kNewWindowRequestedArgsId, std::move(uri)) {}
    HResult LMV_COM_CALL put_Handled(Bool handled) override {
        record("new window put_Handled " + std::to_string(handled));
        flag = handled != 0;
        return kOk;
    }
};

class FakeMessageArgs : public Object<WebMessageReceivedArgs> {
  public:
    FakeMessageArgs(std::string json, std::string source)
        : Object(idsOf({kWebMessageReceivedArgsId})),
          json_(std::move(json)),
          source_(std::move(source)) {}
    HResult LMV_COM_CALL get_Source(WideChar** out) override {
        *out = runtimeText(source_);
        return kOk;
    }
    HResult LMV_COM_CALL get_WebMessageAsJson(WideChar** out) override {
        *out = runtimeText(json_);
        return kOk;
    }

  private:
    std::string json_, source_;
};

}  // namespace

// Returns the loader to its starting state before taking the new script. Waiting completions and
// handlers are let go first, then `owned` deletes the objects whatever their counts say, so the
// plug-in must no longer use pointers from the earlier run.
LMV_LOADER_API void lmvLoaderScript(const char* script) {
    loader.completions.clear();
    keep(loader.navigation, static_cast<NavigationStartingHandler*>(nullptr));
    keep(loader.newWindow, static_cast<NewWindowRequestedHandler*>(nullptr));
    keep(loader.message, static_cast<WebMessageReceivedHandler*>(nullptr));
    loader.handlersAdded = loader.handlersRemoved = 0;
    loader.navigated.clear();
    loader.calls.clear();
    owned.clear();
    takeScript(script);
}

// The pointer is into the live record: it holds until the next recorded call or new script, so a
// caller that needs the text longer must copy it.
LMV_LOADER_API const char* lmvLoaderCalls() {
    return loader.calls.c_str();
}

LMV_LOADER_API int lmvLoaderDeliver(int count) {
    return deliver(count);
}

// Sums the references held beyond the first one of each object; 0 means that all were given back.
// COM has no call to read a count, so AddRef and Release are paired and the value Release returns
// is used: with two outside references the count goes 3, 4, 3 and adds 2.
LMV_LOADER_API int lmvLoaderHeldReferences() {
    int held = 0;
    for (Unknown* object : loader.objects) {
        // Each object's first reference is the loader's (or its owner's, for members).
        object->AddRef();
        held += static_cast<int>(object->Release()) - 1;
    }
    return held;
}

// Raises NavigationStarting by hand. Returns -1 without a handler, 1 when the handler cancelled
// and 0 when it let the address through. The sender is null, so the handler has to work from its
// arguments.
LMV_LOADER_API int lmvLoaderNavigate(const char* uri) {
    if (!loader.navigation) return -1;
    FakeNavigationArgs args(uri);
    loader.navigation->Invoke(nullptr, &args);
    return args.flag ? 1 : 0;
}

LMV_LOADER_API int lmvLoaderNewWindow(const char* uri) {
    if (!loader.newWindow) return -1;
    FakeNewWindowArgs args(uri);
    loader.newWindow->Invoke(nullptr, &args);
    return args.flag ? 1 : 0;
}

// Lets a test name the source itself, and so pose as a page at another address. Without a handler
// the message is dropped.
LMV_LOADER_API void lmvLoaderMessageFrom(const char* source, const char* json) {
    if (!loader.message) return;
    FakeMessageArgs args(json, source);
    loader.message->Invoke(nullptr, &args);
}

// Sends as the page last navigated to; before any Navigate the source is empty.
LMV_LOADER_API void lmvLoaderMessage(const char* json) {
    lmvLoaderMessageFrom(loader.navigated.c_str(), json);
}

LMV_LOADER_API int lmvLoaderHandlersHeld() {
    return loader.handlersAdded - loader.handlersRemoved;
}

// The host's idle call, where the build has no message loop: completions (with "auto"), and
// the page's messages a test wrote, one JSON text a line, to the file LMV_LOADER_INBOX.
LMV_LOADER_API void LmvPumpMessages() {
    ensureScript();
    // Delivery comes before the inbox, so a message handler added by one of these completions can
    // already receive messages in this same call.
    if (loader.script.autoDeliver) deliver(-1);
    const char* inbox = std::getenv("LMV_LOADER_INBOX");
    // Without a handler nothing is read, so the lines stay in the file for a later call.
    if (!inbox || !loader.message) return;
    // Persists between calls, so each call resumes after the last complete line. A new script does
    // not reset it.
    static long readUpTo = 0;
    FILE* in = std::fopen(inbox, "rb");
    if (!in) return;
    std::fseek(in, readUpTo, SEEK_SET);
    std::string line;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        // Moves only past a newline, so a line still being written is left for the next call. With
        // "{}" and a newline followed by half a message, the offset stays at 3 and the half is
        // read again later, whole.
        readUpTo = std::ftell(in);
        record("inbox " + line);
        lmvLoaderMessage(line.c_str());
        line.clear();
    }
    std::fclose(in);
}

#if !defined(LMV_LOADER_NO_VERSION_EXPORT)
LMV_LOADER_API HResult GetAvailableCoreWebView2BrowserVersionString(const WideChar* folder,
                                                                    WideChar** version) {
    ensureScript();
    record(std::string("GetAvailableCoreWebView2BrowserVersionString") + (folder ? " folder" : ""));
    *version = nullptr;
    // The out pointer is already null here, so a failure leaves no stale text. "version=null"
    // instead returns success with that null.
    if (loader.script.versionFails) return kFileNotFound;
    if (!loader.script.versionNull) *version = runtimeText("120.0.6099.224");
    return kOk;
}
#endif

LMV_LOADER_API HResult CreateCoreWebView2EnvironmentWithOptions(const WideChar* browserFolder,
                                                                const WideChar* dataFolder,
                                                                Unknown* options,
                                                                EnvironmentCompletedHandler* h) {
    ensureScript();
    record("CreateCoreWebView2EnvironmentWithOptions " +
           std::string(browserFolder ? "folder " : "") + utf8(dataFolder) +
           (options ? " options" : ""));
    // An immediate failure queues nothing: the caller gets the code from the return value and its
    // handler is not invoked.
    if (failed(loader.script.create)) return loader.script.create;
    queue([h = holdReference(h)] {
        const Script& s = loader.script;
        Environment* environment = nullptr;
        if (!failed(s.environment) && !s.noEnvironment) environment = make<FakeEnvironment>();
        record("deliver environment");
        // The handler gets the scripted code and a lent pointer, null on failure or with
        // "no-environment", and must add a reference to keep the environment.
        h->Invoke(s.environment, environment);
    });
    return kOk;
}

/*
 * Drives the plug-in's web page from outside, through the exports of the web view runtime library.
 * A control request enters at pageRequest, becomes a script or protocol command, and goes through
 * callPage or straight to an export. settle then records the reply in a Waiting while waitFor
 * keeps the host running. The library's path is shared state, so setWebRuntimeFolder has to run
 * before the first request. Replies go back as JSON text, and a failure carries an "error" that
 * tells the reader what to start or show.
 */
#include "hostsim/page_access.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "hostsim/host.h"
#include "hostsim/panel_window.h"
#include "platform/dynamic_library.h"
#include "platform/numbers.h"
#include "platform/utf.h"

namespace hostsim {

namespace {

// installWebRuntime writes to this folder and setWebRuntimeFolder points into it, so the two must
// use the same names.
constexpr char kResources[] = "Lumivane_Resources";
constexpr char kRuntimeFile[] = "WebView2Loader.dll";
// A page that has not answered by then is not going to (the runtime gives up at 30 s too).
constexpr auto kLongestWait = std::chrono::seconds(35);

// UTF-8, and empty until setWebRuntimeFolder runs. noPage also works out the page's place from it,
// as ui/index.html in the same folder.
std::string runtimePath;

using DevAnswer = void (*)(void* context, const char* answerJson);
using DevCall = int (*)(const char* method, const char* paramsJson, DevAnswer done, void* context);
using DevTimings = int (*)(char* buffer, int size);
using DevScreenshot = int (*)(const char* path, DevAnswer done, void* context);

// The runtime the plug-in loaded: opening the same file again gives the same module.
lmv_platform::DynamicLibrary* runtime() {
    // Kept once opened, so a later change of runtimePath does not switch libraries. A failed open
    // is not remembered: the next call tries again, so a request can succeed once the file is
    // there.
    static std::unique_ptr<lmv_platform::DynamicLibrary> library;
    if (!library && !runtimePath.empty()) {
        auto opened = std::make_unique<lmv_platform::DynamicLibrary>();
        if (opened->open(runtimePath, nullptr)) library = std::move(opened);
    }
    return library.get();
}

}  // namespace

void pumpPageRuntime() {
    using Pump = void (*)();
    static Pump pump = nullptr;  // found once: the runtime stays loaded for the process
    // A library that is not there yet, or lacks the export, leaves pump null, and the next call
    // looks again.
    if (!pump)
        if (lmv_platform::DynamicLibrary* library = runtime())
            pump = reinterpret_cast<Pump>(library->symbol("LmvPumpMessages"));
    if (pump) pump();
}

namespace {

// The text may itself hold quotes, as the JSON example in noPage does, so it is quoted before it
// goes into the reply.
std::string failure(const std::string& text) {
    return "{\"ok\":false,\"error\":" + jsonQuote(text) + "}";
}

// Why there is nothing to ask, and what gives hostsim something to ask.
std::string noRuntime() {
    return "no web view runtime of ours at " + runtimePath +
           " (start hostsim with --web-runtime FILE, the build's "
           "bin/webview_runtime/WebView2Loader.dll, made by the target lmv_webview_runtime)";
}
// Picks the message for a call the runtime turned down: either the page's file is not on disk, or
// it is there and the panel has no page ready. The error_code overload makes a failed check count
// as missing instead of throwing.
std::string noPage() {
    std::filesystem::path folder = lmv_platform::pathFromUtf8(runtimePath).parent_path();
    std::filesystem::path page = folder / "ui" / "index.html";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(page, ec))
        return "the web tools have no page: " + lmv_platform::pathToUtf8(page) +
               " is missing (the target lmv_resources lays out " +
               lmv_platform::pathToUtf8(folder) + "; scripts/run.sh builds it)";
    return "the web tools have no page: the panel is hidden, in its native form, or still "
           "loading (show it with {\"op\":\"panel\",\"show\":true}; the plug-in's log says "
           "why a start failed)";
}

// done means the callback came, answered that it brought text. So done without answered is a page
// that went away, and neither is a wait that ran out; callPage chooses its message by this.
struct Waiting {
    bool done = false;
    bool answered = false;
    std::string answer;
};

// The callback handed to the runtime; context is the Waiting passed with the call. A null answer
// still ends the wait. The text is copied, so it need not outlive the callback.
void settle(void* context, const char* answerJson) {
    auto* waiting = static_cast<Waiting*>(context);
    waiting->done = true;
    waiting->answered = answerJson != nullptr;
    if (answerJson) waiting->answer = answerJson;
}

// Keeps the host going until the runtime answers: idle calls (where the runtime delivers
// without a message loop) and window messages (where it posts to its window).
void waitFor(const Waiting& waiting) {
    Host& h = host();
    // A steady clock, so setting the system time can neither stretch nor cut the wait. If the
    // answer already came during the call itself, done is set and the loop does not run.
    auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    while (!waiting.done && std::chrono::steady_clock::now() < deadline) {
        int32_t maxSleep = 0;
        // While the host makes no idle calls its message loop still runs; our runtime, which
        // delivers where there is no loop, is pumped in its place.
        if (h.idlePaused()) pumpPageRuntime();
        else h.callIdleHook(&maxSleep);
        pumpWindowMessages();
        // The short sleep keeps the wait from taking a whole core, and is left out once the answer
        // is in.
        if (!waiting.done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Runs one protocol command on the page; false with `problem` when it could not.
bool callPage(const std::string& method, const std::string& params, JsonValue* result,
              std::string* problem) {
    lmv_platform::DynamicLibrary* library = runtime();
    auto call = library ? reinterpret_cast<DevCall>(library->symbol("LmvDevCall")) : nullptr;
    if (!call) {
        *problem = noRuntime();
        return false;
    }
    Waiting waiting;
    // A zero return is taken as a refusal: there is no answer to wait for.
    if (!call(method.c_str(), params.c_str(), settle, &waiting)) {
        *problem = noPage();
        return false;
    }
    waitFor(waiting);
    JsonValue answer;
    if (!waiting.answered || !parseJsonDocument(waiting.answer, answer)) {
        *problem = waiting.done ? "the page went away" : "the page did not answer";
        return false;
    }
    // A protocol error is an answer too, so it is looked for before the result.
    // {"error":{"message":"No node"}} gives the problem "No node"; without a string message it is
    // "failed".
    if (const JsonValue* error = answer.find("error")) {
        const JsonValue* message = error->find("message");
        *problem = message && message->kind == JsonValue::String ? message->text : "failed";
        return false;
    }
    // An answer without a result still counts as success and leaves *result as the caller made it.
    if (const JsonValue* found = answer.find("result")) *result = *found;
    return true;
}

// Evaluates `expression` in the page, awaiting a promise; the value comes back as JSON text.
bool evaluate(const std::string& expression, std::string* json, std::string* problem) {
    // The parentheses make the text one expression, so {a:1} is an object and not a block.
    // Promise.resolve lets a plain value and a promise take the same path. JSON.stringify turns
    // the value into text: 1+1 comes back as 2, the string ab as "ab" with its quotes. undefined
    // has no JSON form, so it is sent as null.
    std::string wrapped = "Promise.resolve((" + expression +
                          ")).then(function (v) { return v === undefined ? 'null' : "
                          "JSON.stringify(v); })";
    JsonValue result;
    if (!callPage("Runtime.evaluate",
                  "{\"expression\":" + jsonQuote(wrapped) +
                      ",\"awaitPromise\":true,\"returnByValue\":true}",
                  &result, problem))
        return false;
    // A script that throws is still a successful command, so callPage returned true and the
    // exception has to be found here. The thrown object's description is preferred to the general
    // text.
    if (const JsonValue* exception = result.find("exceptionDetails")) {
        const JsonValue* thrown = exception->find("exception");
        const JsonValue* description = thrown ? thrown->find("description") : nullptr;
        const JsonValue* text = exception->find("text");
        *problem = description && description->kind == JsonValue::String ? description->text
                   : text && text->kind == JsonValue::String             ? text->text
                                                                         : "exception";
        return false;
    }
    const JsonValue* value = result.find("result");
    // callPage has taken off the answer's outer result; this inner one describes the evaluated
    // object and holds the text in its value. A function, for example, makes JSON.stringify give
    // undefined, so there is no string here and the call fails.
    value = value ? value->find("value") : nullptr;
    if (!value || value->kind != JsonValue::String) {
        *problem = "the value cannot be written as JSON";
        return false;
    }
    *json = value->text;
    return true;
}

// An empty return means failure, with problem set. An empty selector is refused, so callers need
// no other flag.
std::string selectorOf(const JsonValue& request, std::string* problem) {
    const JsonValue* selector = request.find("selector");
    if (!selector || selector->kind != JsonValue::String || selector->text.empty()) {
        *problem = "\"selector\" is required";
        return {};
    }
    return selector->text;
}

// A click as a user makes it: the element scrolled into view, then the mouse pressed and
// released over its centre.
std::string click(const JsonValue& request) {
    std::string problem;
    std::string selector = selectorOf(request, &problem);
    if (selector.empty()) return failure(problem);
    std::string centre;
    // jsonQuote makes the selector a script string literal, so quotes inside it do not end the
    // string early. The scroll comes before the measurement because getBoundingClientRect is
    // relative to the viewport, as the mouse events' coordinates are.
    if (!evaluate("(function () { var e = document.querySelector(" + jsonQuote(selector) +
                      "); if (!e) return null; e.scrollIntoView({block: 'center'});"
                      " var r = e.getBoundingClientRect();"
                      " return [r.left + r.width / 2, r.top + r.height / 2]; })()",
                  &centre, &problem))
        return failure(problem);
    JsonValue point;
    // No match arrives as the JSON text null, which parses but is not an array.
    if (!parseJsonDocument(centre, point) || point.kind != JsonValue::Array ||
        point.elements.size() != 2)
        return failure("no element matches " + selector);
    // A box with left 100, width 50, top 20 and height 30 gives "x":125.0,"y":35.0.
    std::string at = "\"x\":" + lmv_platform::classicFixed(point.elements[0].number, 1) +
                     ",\"y\":" + lmv_platform::classicFixed(point.elements[1].number, 1);
    JsonValue ignored;
    // The order matters: the move puts the pointer over the element first, and a press followed by
    // a release is what makes a click. The move itself carries no button.
    for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"}) {
        std::string params = std::string("{\"type\":\"") + type + "\"," + at;
        if (std::string(type) != "mouseMoved") params += ",\"button\":\"left\",\"clickCount\":1";
        if (!callPage("Input.dispatchMouseEvent", params + "}", &ignored, &problem))
            return failure(problem);
    }
    return "{\"ok\":true}";
}

std::string screenshot(const JsonValue& request) {
    const JsonValue* path = request.find("path");
    if (!path || path->kind != JsonValue::String || path->text.empty())
        return failure("\"path\" is required");
    lmv_platform::DynamicLibrary* library = runtime();
    // Screenshots have an export of their own and bypass callPage, so the answer is not parsed
    // here: text instead of null is the sign of success.
    auto shoot =
        library ? reinterpret_cast<DevScreenshot>(library->symbol("LmvDevScreenshot")) : nullptr;
    if (!shoot) return failure(noRuntime());
    Waiting waiting;
    if (!shoot(path->text.c_str(), settle, &waiting)) return failure(noPage());
    waitFor(waiting);
    if (!waiting.answered) return failure("the page did not give a screenshot");
    // The answer goes in without quotes, so it has to be a bare JSON value.
    return "{\"ok\":true,\"bytes\":" + waiting.answer + "}";
}

// A key pressed and released as the keyboard sends it, to the element that has the focus.
std::string pressKey(const JsonValue& request) {
    struct Key {
        const char* name;
        int code;  // the Windows virtual-key code Chromium wants beside the name
        const char* text;
    };
    // An empty text marks a key that types nothing; the kind of key-down event is chosen by it.
    static const Key keys[] = {{"Tab", 9, ""},        {"Enter", 13, "\r"}, {" ", 32, " "},
                               {"ArrowLeft", 37, ""}, {"ArrowUp", 38, ""}, {"ArrowRight", 39, ""},
                               {"ArrowDown", 40, ""}, {"Escape", 27, ""}};
    const JsonValue* name = request.find("key");
    const Key* key = nullptr;
    for (const Key& k : keys)
        if (name && name->kind == JsonValue::String && name->text == k.name) key = &k;
    if (!key) return failure("\"key\" must be Tab, Enter, \" \", Escape or an arrow key");
    // The space bar's key is a blank but its code is the word Space; for the other keys in the
    // table the two are the same.
    std::string code = std::string(key->name) == " " ? "Space" : key->name;
    std::string common = ",\"key\":" + jsonQuote(key->name) + ",\"code\":" + jsonQuote(code) +
                         ",\"windowsVirtualKeyCode\":" + std::to_string(key->code);
    JsonValue ignored;
    std::string problem;
    // A key with text goes as keyDown, which also enters its character, as Enter does with "\r". A
    // key without text, such as Tab, goes as rawKeyDown. Both forms stay open so that common can
    // complete them.
    std::string down =
        std::string(key->text[0] ? "{\"type\":\"keyDown\",\"text\":" + jsonQuote(key->text)
                                 : "{\"type\":\"rawKeyDown\"") +
        common + "}";
    // The release is sent only after the press succeeded, because || stops at the first failure.
    if (!callPage("Input.dispatchKeyEvent", down, &ignored, &problem) ||
        !callPage("Input.dispatchKeyEvent", "{\"type\":\"keyUp\"" + common + "}", &ignored,
                  &problem))
        return failure(problem);
    return "{\"ok\":true}";
}

// The page's size as a panel of that size gives it (the runtime sets it from the panel's
// bounds the same way), for checking the layout at a width without a window system.
std::string viewport(const JsonValue& request) {
    const JsonValue* width = request.find("width");
    const JsonValue* height = request.find("height");
    // Written as negated ranges so that NaN, which fails both comparisons, is refused too. The
    // limits keep the casts to int in range and the text well inside params. A fraction is cut
    // off: 640.9 becomes 640.
    if (!width || !height || width->kind != JsonValue::Number ||
        height->kind != JsonValue::Number || !(width->number >= 1 && width->number <= 10000) ||
        !(height->number >= 1 && height->number <= 10000))
        return failure("\"width\" and \"height\" must be numbers from 1 to 10000");
    char params[128];
    std::snprintf(params, sizeof params,
                  "{\"width\":%d,\"height\":%d,\"deviceScaleFactor\":1,\"mobile\":false}",
                  static_cast<int>(width->number), static_cast<int>(height->number));
    JsonValue ignored;
    std::string problem;
    if (!callPage("Emulation.setDeviceMetricsOverride", params, &ignored, &problem))
        return failure(problem);
    return "{\"ok\":true}";
}

}  // namespace

bool installWebRuntime(const std::string& file, const std::string& plugin, std::string* problem) {
    std::filesystem::path folder = lmv_platform::pathFromUtf8(plugin).parent_path() / kResources;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The C++ library of the Windows build refuses to overwrite: the old copy goes first.
    std::filesystem::remove(folder / kRuntimeFile, ec);
    // copy_file sets ec afresh, so its outcome alone is reported. A folder that could not be made,
    // or an old copy that could not be removed, shows up as a failure here.
    std::filesystem::copy_file(lmv_platform::pathFromUtf8(file), folder / kRuntimeFile, ec);
    if (ec) {
        *problem = ec.message();
        return false;
    }
    return true;
}

// /p/plugin.so gives /p/Lumivane_Resources/WebView2Loader.dll, the place installWebRuntime copies
// to. Nothing is opened yet; runtime() does that when it is first needed.
void setWebRuntimeFolder(const std::string& pluginFile) {
    runtimePath = lmv_platform::pathToUtf8(lmv_platform::pathFromUtf8(pluginFile).parent_path() /
                                           kResources / kRuntimeFile);
}

bool savePageScreenshot(const std::string& path) {
    lmv_platform::DynamicLibrary* library = runtime();
    auto shoot =
        library ? reinterpret_cast<DevScreenshot>(library->symbol("LmvDevScreenshot")) : nullptr;
    Waiting waiting;
    // Uses the same export as the pageScreenshot request, but no runtime, no page and no answer in
    // time all come back as a plain false.
    if (!shoot || !shoot(path.c_str(), settle, &waiting)) return false;
    waitFor(waiting);
    return waiting.answered;
}

std::string pageShownCode() {
    lmv_platform::DynamicLibrary* library = runtime();
    if (!library || !library->symbol("LmvDevCall")) return {};
    std::string json, problem;
    if (!evaluate("(function () { var e = document.getElementById('code');"
                  " return e ? e.textContent : null; })()",
                  &json, &problem))
        return {};
    JsonValue text;
    // When the element is missing the script returns null, which parses but is not a string, so
    // the result is empty, as it is for a failed script.
    if (!parseJsonDocument(json, text) || text.kind != JsonValue::String) return {};
    return text.text;
}

std::string pageRequest(const std::string& op, const JsonValue& request) {
    std::string problem, json;
    if (op == "pageEval") {
        const JsonValue* expression = request.find("expression");
        if (!expression || expression->kind != JsonValue::String)
            return failure("\"expression\" is required");
        // The condition runs evaluate before json is read. json is already JSON text and goes in
        // unquoted: 1+1 gives {"ok":true,"value":2}.
        return evaluate(expression->text, &json, &problem) ? "{\"ok\":true,\"value\":" + json + "}"
                                                           : failure(problem);
    }
    if (op == "pageText") {
        std::string selector = selectorOf(request, &problem);
        if (selector.empty()) return failure(problem);
        if (!evaluate("(function () { var e = document.querySelector(" + jsonQuote(selector) +
                          "); return e ? e.textContent : null; })()",
                      &json, &problem))
            return failure(problem);
        // The bare word null means no element. An element whose text is the word null comes back
        // in quotes, so the two stay apart.
        return json == "null" ? failure("no element matches " + selector)
                              : "{\"ok\":true,\"text\":" + json + "}";
    }
    if (op == "pageNavigate") {
        // As the host or the user would open an address in the view, not as a page would:
        // the browser lets such a navigation reach data: and file: documents.
        const JsonValue* url = request.find("url");
        if (!url || url->kind != JsonValue::String || url->text.empty())
            return failure("\"url\" is required");
        JsonValue ignored;
        // Success means the command was answered. Nothing here waits for the new document to
        // finish loading, so a request sent right after may come too early.
        if (!callPage("Page.navigate", "{\"url\":" + jsonQuote(url->text) + "}", &ignored,
                      &problem))
            return failure(problem);
        return "{\"ok\":true}";
    }
    if (op == "pageClick") return click(request);
    if (op == "pageScreenshot") return screenshot(request);
    if (op == "pageViewport") return viewport(request);
    if (op == "pageKey") return pressKey(request);
    if (op == "pageTimings") {
        lmv_platform::DynamicLibrary* library = runtime();
        // This export fills the buffer before it returns, so no Waiting and no idle calls are
        // needed.
        auto timings =
            library ? reinterpret_cast<DevTimings>(library->symbol("LmvDevTimings")) : nullptr;
        char buffer[256];
        if (!timings) return failure(noRuntime());
        if (!timings(buffer, sizeof buffer)) return failure(noPage());
        return "{\"ok\":true,\"timings\":" + std::string(buffer) + "}";
    }
    return {};
}

}  // namespace hostsim

// The loader's exports, the pump for builds without a message loop, and the development
// calls hostsim uses to look into the page (never called by the plug-in).
#include <cstdio>
#include <memory>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/export.h"
#include "platform/files.h"
#include "platform/piped_program.h"
#include "platform/utf.h"
#include "tools/webview_runtime/base64.h"
#include "tools/webview_runtime/browser_session.h"
#include "tools/webview_runtime/delivery.h"
#include "tools/webview_runtime/event_args.h"
#include "tools/webview_runtime/page_target.h"
#include "tools/webview_runtime/runtime_objects.h"

#define LMV_RUNTIME_API extern "C" LMV_EXPORT

using namespace lmv_runtime;

namespace {

// Chromium prints its version in a fraction of a second; one that does not answer is no use.
constexpr int kVersionTimeoutMs = 10000;

// The first line Chromium prints of itself, without the distribution's note.
bool chromiumVersion(std::string* version) {
    std::string output;
    if (!lmv_platform::isRunnableFile(chromiumProgram()) ||
        !lmv_platform::captureProgramOutput({chromiumProgram(), "--version"}, 4096,
                                            kVersionTimeoutMs, &output))
        return false;
    size_t end = output.find_first_of("\r\n");
    if (end != std::string::npos) output.erase(end);
    if (size_t built = output.find(" built on "); built != std::string::npos) output.erase(built);
    *version = output;
    return !output.empty();
}

}  // namespace

LMV_RUNTIME_API HResult LMV_COM_CALL
GetAvailableCoreWebView2BrowserVersionString(const WideChar*, WideChar** version) {
    if (!version) return kPointer;
    *version = nullptr;
    std::string text;
    if (!chromiumVersion(&text)) return kFileNotFound;
    *version = callerText(text);
    return kOk;
}

LMV_RUNTIME_API HResult LMV_COM_CALL CreateCoreWebView2EnvironmentWithOptions(
    const WideChar*, const WideChar*, Unknown*, EnvironmentCompletedHandler* handler) {
    if (!handler) return kPointer;
    if (!lmv_platform::isRunnableFile(chromiumProgram())) return kFileNotFound;
    // From here threads of ours may run (the reader, time limits): no unload may pull the
    // code from under them.
    lmv_platform::keepModuleLoaded(reinterpret_cast<const void*>(&chromiumVersion));
    bindCreatingThread();
    auto browser = std::make_shared<BrowserSession>();
    auto held = holdReference(handler);
    std::string problem;
    // Until the environment exists, the launch's own answer holds the browser.
    bool launched = browser->launch(
        [held, browser](bool answered) {
            if (!answered) {
                held->Invoke(kFail, nullptr);
                return;
            }
            Environment* environment = makeEnvironment(browser);
            held->Invoke(kOk, environment);
            environment->Release();
        },
        &problem);
    // The caller hears only the result; a person running a host sees why.
    if (!launched)
        std::fprintf(stderr, "[LMV Runtime] Chromium did not start: %s\n", problem.c_str());
    return launched ? kOk : kFail;
}

LMV_RUNTIME_API void LmvPumpMessages() {
    runDeliveries();
}

// Development calls. `done` runs on the creating thread with the whole answer as JSON text,
// or null when there is no page or the browser went away first.
using DevAnswer = void (*)(void* context, const char* answerJson);

LMV_RUNTIME_API int LmvDevCall(const char* method, const char* paramsJson, DevAnswer done,
                               void* context) {
    auto page = newestPage();
    if (!page || !method) return 0;
    return page->send(
               method, paramsJson ? paramsJson : "{}",
               [done, context](const JsonValue* answer, const std::string& raw) {
                   if (done) done(context, answer ? raw.c_str() : nullptr);
               },
               30000)
               ? 1
               : 0;
}

// {"browserStartMs":..,"firstPaintMs":..} of the newest page, both from the environment's
// creation; negative where it has not happened.
LMV_RUNTIME_API int LmvDevTimings(char* buffer, int size) {
    auto page = newestPage();
    if (!page || !buffer || size <= 0) return 0;
    int written = std::snprintf(buffer, static_cast<size_t>(size),
                                "{\"browserStartMs\":%.1f,\"firstPaintMs\":%.1f}",
                                page->browser().startMs(), page->firstPaintMs());
    return written > 0 && written < size ? 1 : 0;
}

// Saves the newest page as a PNG file at `path`; `done` hears the byte count as text, or null
// when the page gave no picture or the file could not be written.
LMV_RUNTIME_API int LmvDevScreenshot(const char* path, DevAnswer done, void* context) {
    auto page = newestPage();
    if (!page || !path) return 0;
    std::string file = path;
    return page->send(
               "Page.captureScreenshot", R"({"format":"png"})",
               [file, done, context](const JsonValue* answer, const std::string&) {
                   const JsonValue* result = answer ? answer->find("result") : nullptr;
                   const JsonValue* data = result ? result->find("data") : nullptr;
                   std::string png;
                   bool saved =
                       data && data->kind == JsonValue::String && base64Decode(data->text, &png) &&
                       lmv_platform::replaceFileAtomically(lmv_platform::pathFromUtf8(file), png);
                   std::string bytes = std::to_string(png.size());
                   if (done) done(context, saved ? bytes.c_str() : nullptr);
               },
               30000)
               ? 1
               : 0;
}

/*
 * Runs one Chromium process over a debugging pipe and hands its events to the pages that belong to
 * it. launch makes a temporary profile, starts the program, installs the event handler and then
 * sends a first command whose answer shows that the browser is up. Pages join through addPage once
 * they have a session id, and from then on onEvent finds them by it. The session holds pages
 * weakly, so it never keeps one alive.
 */
#include "tools/webview_runtime/browser_session.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/piped_program.h"
#include "platform/utf.h"
#include "tools/webview_runtime/page_target.h"

namespace lmv_runtime {

namespace {

std::vector<std::string> chromiumArguments(const std::string& profile) {
    std::vector<std::string> argv = {chromiumProgram()};
    // A visible window only on request, for a person at a display.
    if (lmv_platform::environmentValue("LMV_WEBVIEW_VISIBLE") != "1") argv.push_back("--headless");
    // Chromium refuses to run as the superuser with its sandbox (test machines and CI).
    if (lmv_platform::runningAsSuperuser()) argv.push_back("--no-sandbox");
    // The pipe flag makes Chromium speak the debugging protocol over inherited file descriptors
    // instead of a network port.
    for (const char* flag :
         {"--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
          "--disable-gpu", "--disable-background-networking", "--disable-component-update",
          "--disable-sync", "--disable-quic", "--disable-default-apps", "--mute-audio",
          "--disable-features=Translate,MediaRouter,OptimizationHints"})
        argv.push_back(flag);
    argv.push_back("--user-data-dir=" + lmv_platform::pathForProgram(profile));
    argv.push_back("about:blank");
    return argv;
}

// A browser that has not answered by then is given up. Tests of a browser that never answers
// shorten it with LMV_WEBVIEW_START_TIMEOUT_MS.
int startTimeoutMs() {
    // atoi gives 0 for an unset variable or text without a leading number, so both fall back to
    // the default, as negative values do.
    int chosen = std::atoi(lmv_platform::environmentValue("LMV_WEBVIEW_START_TIMEOUT_MS").c_str());
    return chosen > 0 ? chosen : 20000;
}

}  // namespace

std::string chromiumProgram() {
    std::string chosen = lmv_platform::environmentValue("LMV_CHROMIUM");
    return chosen.empty() ? lmv_platform::systemChromiumPath() : chosen;
}

BrowserSession::~BrowserSession() {
    // The connection goes down before the folder is removed, because Chromium was started with
    // that folder as its profile.
    connection_->shutdown();
    if (!profileFolder_.empty()) lmv_platform::removeTemporaryFolder(profileFolder_);
}

bool BrowserSession::launch(std::function<void(bool answered)> ready, std::string* problem) {
    profileFolder_ = lmv_platform::makeTemporaryFolder("lmv-webview-");
    if (profileFolder_.empty()) {
        if (problem) *problem = "no temporary folder for the profile";
        return false;
    }
    if (!connection_->start(chromiumArguments(profileFolder_),
                            lmv_platform::environmentValue("LMV_WEBVIEW_LOG"), problem))
        return false;
    // The callbacks hold the session weakly: it owns the connection they are given to, and a
    // strong reference there could keep both alive. This needs the session to be owned by a
    // shared_ptr already.
    std::weak_ptr<BrowserSession> self = weak_from_this();
    connection_->onEvent(
        [self](const std::string& method, const JsonValue& params, const std::string& sessionId) {
            if (auto session = self.lock()) session->onEvent(method, params, sessionId);
        });
    // Without discovery Chromium would not report new targets, and onEvent would never learn of
    // windows that pages open.
    connection_->send("Target.setDiscoverTargets", R"({"discover":true})", {}, nullptr);
    return connection_->send(
        "Browser.getVersion", {}, {},
        [self, ready = std::move(ready)](const JsonValue* answer, const std::string&) {
            auto session = self.lock();
            // A null answer, an error reply and a session already gone all count as not answered.
            bool answered = session && answer && !answer->find("error");
            if (answered)
                session->startMs_ =
                    std::chrono::duration<double, std::milli>(Clock::now() - session->created_)
                        .count();
            ready(answered);
        },
        startTimeoutMs());
}

void BrowserSession::addPage(const std::shared_ptr<PageTarget>& page) {
    pagesBySession_[page->sessionId()] = page;
    // Entries of destroyed pages are swept out here, whenever another page is added.
    std::erase_if(pagesBySession_, [](const auto& entry) { return entry.second.expired(); });
}

std::shared_ptr<PageTarget> BrowserSession::pageWithTarget(const std::string& targetId) {
    for (auto& [session, weak] : pagesBySession_)
        if (auto page = weak.lock(); page && page->targetId() == targetId) return page;
    return nullptr;
}

void BrowserSession::onEvent(const std::string& method, const JsonValue& params,
                             const std::string& sessionId) {
    if (!sessionId.empty()) {
        auto found = pagesBySession_.find(sessionId);
        if (found == pagesBySession_.end()) return;
        // The locked pointer keeps the page alive until its handler returns, even if a callback
        // drops the last outside reference.
        if (auto page = found->second.lock()) page->onEvent(method, params);
        return;
    }
    if (method != "Target.targetCreated" && method != "Target.targetInfoChanged") return;
    const JsonValue* info = params.find("targetInfo");
    const JsonValue* opener = info ? info->find("openerId") : nullptr;
    if (opener && opener->kind == JsonValue::String)
        if (auto page = pageWithTarget(opener->text)) page->onOpenedTarget(*info);
}

}  // namespace lmv_runtime

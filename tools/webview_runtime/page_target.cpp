/*
 * Drives one Chromium page through protocol commands and turns its events into calls on the
 * registered handlers. open creates the target, attaches to it and prepares it, each step starting
 * from the answer to the one before. After that onEvent takes what the browser session routes
 * here: paused requests become navigation events, folder answers or network requests, and binding
 * calls become web messages. Frame and context events keep two maps current, which together name
 * the document behind a message. Once closed_ is set, events are ignored and send refuses
 * commands.
 */
#include "tools/webview_runtime/page_target.h"

#include "tools/webview_runtime/base64.h"
#include "tools/webview_runtime/event_args.h"
#include "tools/webview_runtime/page_shim.h"

namespace lmv_runtime {

namespace {

// A browser that has not made the page by then is not going to.
constexpr int kOpenTimeoutMs = 20000;

// No answer at all counts as a failure just as an error reply does.
bool isError(const JsonValue* answer) {
    return !answer || answer->find("error");
}

// A missing field and one that is not a string both read as empty, so callers need no checks of
// their own.
std::string textAt(const JsonValue& object, const char* name) {
    const JsonValue* value = object.find(name);
    return value && value->kind == JsonValue::String ? value->text : std::string();
}

// The shared empty value lets textAt be chained onto a reply without a result. Otherwise the
// reference points into the answer and is valid only as long as that is.
const JsonValue& resultOf(const JsonValue& answer) {
    static const JsonValue kNone;
    const JsonValue* result = answer.find("result");
    return result ? *result : kNone;
}

bool addressKnown(const std::string& url) {
    return !url.empty() && url != "about:blank";
}

}  // namespace

PageTarget::~PageTarget() {
    close();
}

// The page must already be owned by a shared_ptr. Callbacks hold it weakly, so a page dropped
// while opening makes them report false instead of touching it.
void PageTarget::open(std::function<void(bool)> done) {
    std::weak_ptr<PageTarget> self = weak_from_this();
    bool sent = browser_->connection().send(
        "Target.createTarget", R"({"url":"about:blank"})", {},
        [self, done](const JsonValue* answer, const std::string&) {
            auto page = self.lock();
            if (!page || isError(answer)) return done(false);
            page->targetId_ = textAt(resultOf(*answer), "targetId");
            // With flatten, the session's traffic shares the browser's connection and is marked by
            // session id, which is what event routing relies on.
            bool attaching = page->browser_->connection().send(
                "Target.attachToTarget",
                "{\"targetId\":" + jsonQuote(page->targetId_) + ",\"flatten\":true}", {},
                [self, done](const JsonValue* attached, const std::string&) {
                    auto page = self.lock();
                    if (!page || isError(attached)) return done(false);
                    page->sessionId_ = textAt(resultOf(*attached), "sessionId");
                    // addPage uses the session id as its key, so it comes after the assignment; it
                    // comes before prepare so that events set off by those commands find the page.
                    page->browser_->addPage(page);
                    page->prepare(done);
                },
                kOpenTimeoutMs);
            if (!attaching) done(false);
        },
        kOpenTimeoutMs);
    if (!sent) done(false);
}

// Commands of one session run in the order sent, so the last one's answer means all are in.
void PageTarget::prepare(std::function<void(bool)> done) {
    // Enabling Runtime also reports the contexts that already exist, which fills contextFrames_
    // from the start.
    send("Runtime.enable", {});
    send("Runtime.addBinding", "{\"name\":" + jsonQuote(kMessageBinding) + "}");
    send("Page.enable", {});
    send("Page.setLifecycleEventsEnabled", R"({"enabled":true})");
    // The pattern matches every request and holds it until it is answered, so each path through
    // onRequestPaused has to fail, fulfil or continue it.
    send("Fetch.enable", R"({"patterns":[{"urlPattern":"*","requestStage":"Request"}]})");
    bool sent = send(
        "Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + jsonQuote(pageShim()) + "}",
        [done](const JsonValue* answer, const std::string&) { done(!isError(answer)); },
        kOpenTimeoutMs);
    if (!sent) done(false);
}

bool PageTarget::send(const std::string& method, const std::string& paramsJson,
                      ProtocolConnection::Answer answer, int timeoutMs) {
    // Before attaching there is no session id, and a command sent without one would go to the
    // browser instead of the page.
    if (closed_ || sessionId_.empty()) return false;
    return browser_->connection().send(method, paramsJson, sessionId_, std::move(answer),
                                       timeoutMs);
}

namespace {
// Weak entries in order of creation: the list keeps no page alive, and newestPage walks it from
// the back.
std::vector<std::weak_ptr<PageTarget>> pages;
}  // namespace

void registerPage(const std::shared_ptr<PageTarget>& page) {
    std::erase_if(pages, [](const auto& weak) { return weak.expired(); });
    pages.push_back(page);
}

std::shared_ptr<PageTarget> newestPage() {
    for (auto it = pages.rbegin(); it != pages.rend(); ++it)
        if (auto page = it->lock(); page && !page->closed()) return page;
    return nullptr;
}

void PageTarget::close() {
    if (closed_) return;
    // Set first, so that a second call, such as the destructor's after an explicit close, does
    // nothing. The command below therefore goes straight to the connection, as send would now
    // refuse it.
    closed_ = true;
    if (!targetId_.empty())
        browser_->connection().send("Target.closeTarget",
                                    "{\"targetId\":" + jsonQuote(targetId_) + "}", {}, nullptr);
}

// The three handler lists draw on one counter, so a token from one list never matches an entry in
// another.
int64_t PageTarget::addNavigationHandler(NavigationStartingHandler* handler) {
    return navigationHandlers_.add(handler, nextToken_++);
}
int64_t PageTarget::addNewWindowHandler(NewWindowRequestedHandler* handler) {
    return newWindowHandlers_.add(handler, nextToken_++);
}
int64_t PageTarget::addMessageHandler(WebMessageReceivedHandler* handler) {
    return messageHandlers_.add(handler, nextToken_++);
}

void PageTarget::mapHost(const std::string& host, const std::string& folder) {
    std::string lower = host;
    // Lower case makes "App.Test" and "app.test" one key, so mapping either again replaces the
    // folder. The unsigned cast is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    hosts_[lower] = folder;
}

bool PageTarget::postJson(const std::string& json) {
    if (!messagesEnabled_) return false;
    // Quoted twice: here the JSON becomes a string literal in the script, and below the whole
    // script becomes a string in the parameters. For {"a":1} the page runs
    // window.__lmvRuntimeDeliver("{\"a\":1}"), and the shim parses that text. True means only that
    // the command was sent.
    std::string expression =
        "window." + std::string(kDeliverFunction) + "(" + jsonQuote(json) + ")";
    return send("Runtime.evaluate", "{\"expression\":" + jsonQuote(expression) + "}");
}

void PageTarget::onEvent(const std::string& method, const JsonValue& params) {
    if (closed_) return;
    if (method == "Fetch.requestPaused") {
        onRequestPaused(params);
    } else if (method == "Runtime.bindingCalled") {
        // Other bindings are ignored, and messages that arrive while disabled are dropped, not
        // kept for later.
        if (textAt(params, "name") == kMessageBinding && messagesEnabled_) {
            const JsonValue* context = params.find("executionContextId");
            raiseMessage(textAt(params, "payload"),
                         context && context->kind == JsonValue::Number
                             ? documentOfContext(static_cast<int64_t>(context->number))
                             : std::string());
        }
    } else if (method == "Runtime.executionContextCreated") {
        const JsonValue* context = params.find("context");
        const JsonValue* id = context ? context->find("id") : nullptr;
        const JsonValue* aux = context ? context->find("auxData") : nullptr;
        // Contexts without auxData name no frame and are left out; a message from one has an empty
        // source.
        if (id && id->kind == JsonValue::Number && aux)
            contextFrames_[static_cast<int64_t>(id->number)] = textAt(*aux, "frameId");
    } else if (method == "Runtime.executionContextDestroyed") {
        if (const JsonValue* id = params.find("executionContextId"))
            contextFrames_.erase(static_cast<int64_t>(id->number));
    } else if (method == "Runtime.executionContextsCleared") {
        contextFrames_.clear();
    } else if (method == "Page.frameNavigated") {
        if (const JsonValue* frame = params.find("frame"))
            frameDocuments_[textAt(*frame, "id")] = textAt(*frame, "url");
    } else if (method == "Page.navigatedWithinDocument") {
        // Fragment and history changes move the address without a frameNavigated event, so they
        // are recorded separately.
        frameDocuments_[textAt(params, "frameId")] = textAt(params, "url");
    } else if (method == "Page.frameDetached") {
        frameDocuments_.erase(textAt(params, "frameId"));
    } else if (method == "Page.lifecycleEvent") {
        // Only the first paint counts; later documents leave the time as it is.
        if (firstPaintMs_ < 0 && textAt(params, "name") == "firstPaint")
            firstPaintMs_ = std::chrono::duration<double, std::milli>(BrowserSession::Clock::now() -
                                                                      browser_->created())
                                .count();
    } else if (method == "Inspector.detached") {
        // The session is already gone, so the flag is set without asking Chromium to close the
        // target.
        closed_ = true;
    }
}

// Chromium names a window's address when it has one, at its creation or later: the request
// is raised once, when it does.
void PageTarget::onOpenedTarget(const JsonValue& targetInfo) {
    std::string id = textAt(targetInfo, "targetId");
    std::string url = textAt(targetInfo, "url");
    // The address is tested before the id is stored. A window first seen at about:blank therefore
    // does not use up its one event, and the later change to a real address still raises it.
    if (!addressKnown(url) || !openedAndRaised_.insert(id).second) return;
    raiseNewWindow(id, url);
}

// The main frame's documents pass the navigation handlers first; requests for a mapped host
// are answered from its folder; everything else goes to the network as it would.
void PageTarget::onRequestPaused(const JsonValue& params) {
    std::string requestId = textAt(params, "requestId");
    const JsonValue* request = params.find("request");
    std::string url = request ? textAt(*request, "url") : std::string();
    std::string quotedId = jsonQuote(requestId);
    // Chromium gives a page's main frame the same id as its target, so documents in inner frames
    // do not match and raise no navigation event.
    bool mainDocument =
        textAt(params, "resourceType") == "Document" && textAt(params, "frameId") == targetId_;
    if (mainDocument && raiseNavigationStarting(url)) {
        send("Fetch.failRequest", "{\"requestId\":" + quotedId + ",\"errorReason\":\"Aborted\"}");
        return;
    }
    std::string path;
    // Reached by main documents too once no handler cancelled them, so a mapped host can serve the
    // page itself.
    if (const std::string* folder = mappedFolder(hosts_, url, &path)) {
        FolderAnswer answer = answerFromFolder(*folder, path);
        std::string headers = "[{\"name\":\"Cache-Control\",\"value\":\"no-cache\"}";
        if (!answer.contentType.empty())
            headers +=
                ",{\"name\":\"Content-Type\",\"value\":" + jsonQuote(answer.contentType) + "}";
        headers += "]";
        // The protocol takes the body as base64, which also lets binary files pass through the
        // JSON command.
        send("Fetch.fulfillRequest", "{\"requestId\":" + quotedId +
                                         ",\"responseCode\":" + std::to_string(answer.status) +
                                         ",\"responseHeaders\":" + headers + ",\"body\":\"" +
                                         base64Encode(answer.body) + "\"}");
        return;
    }
    send("Fetch.continueRequest", "{\"requestId\":" + quotedId + "}");
}

// Handlers run in the order they were added; each sees what the earlier ones decided. The
// list is copied first: a handler may add another.
template <class Handler, class Args>
void invokeAll(const HandlerList<Handler>& list, CoreWebView2* sender, Args* args) {
    // The copied entries share ownership, so a handler removed during the loop stays alive and is
    // still called this time.
    auto handlers = list.entries;
    for (auto& [token, handler] : handlers) handler->Invoke(sender, args);
}

bool PageTarget::raiseNavigationStarting(const std::string& uri) {
    auto* args = new NavigationArgs(uri);
    invokeAll(navigationHandlers_, sender_, args);
    // Handlers run synchronously, so the decision is complete here. It is read before Release,
    // which may destroy the object.
    bool cancelled = args->cancelled();
    args->Release();
    return cancelled;
}

void PageTarget::raiseNewWindow(const std::string& targetId, const std::string& uri) {
    auto* args = new NewWindowArgs(uri);
    invokeAll(newWindowHandlers_, sender_, args);
    bool handled = args->handled();
    args->Release();
    // A handled request opens no window: the one Chromium made goes again.
    if (handled)
        browser_->connection().send("Target.closeTarget",
                                    "{\"targetId\":" + jsonQuote(targetId) + "}", {}, nullptr);
}

std::string PageTarget::documentOfContext(int64_t contextId) const {
    // Two lookups, context to frame and frame to address; a gap in either gives an empty address.
    auto frame = contextFrames_.find(contextId);
    if (frame == contextFrames_.end()) return {};
    auto document = frameDocuments_.find(frame->second);
    return document == frameDocuments_.end() ? std::string() : document->second;
}

void PageTarget::raiseMessage(const std::string& json, const std::string& source) {
    // Handlers decide nothing about a message, so nothing is read back before the reference is
    // released.
    auto* args = new MessageArgs(json, source);
    invokeAll(messageHandlers_, sender_, args);
    args->Release();
}

}  // namespace lmv_runtime

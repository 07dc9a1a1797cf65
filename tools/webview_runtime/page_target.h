// One controller's page: a Chromium page target attached over its own session, the events
// the caller registered for, the folders it maps, and what its requests and messages become.
// Creating thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/webview_runtime/browser_session.h"
#include "tools/webview_runtime/com_object.h"
#include "tools/webview_runtime/virtual_host.h"

namespace lmv_runtime {

template <class Handler>
struct HandlerList {
    std::vector<std::pair<int64_t, std::shared_ptr<Handler>>> entries;
    int64_t add(Handler* handler, int64_t token) {
        entries.emplace_back(token, holdReference(handler));
        return token;
    }
    // False for a token this list does not hold (never added, or removed already).
    bool remove(int64_t token) {
        return std::erase_if(entries, [token](const auto& entry) { return entry.first == token; }) >
               0;
    }
};

class PageTarget : public std::enable_shared_from_this<PageTarget> {
  public:
    explicit PageTarget(std::shared_ptr<BrowserSession> browser) : browser_(std::move(browser)) {}
    ~PageTarget();

    // Makes the target and prepares it (bindings, request interception, the page's half of
    // the web messages); `done` hears once whether it is ready.
    void open(std::function<void(bool ready)> done);
    // Sends a command within the page's session; false when the page or browser is gone.
    bool send(const std::string& method, const std::string& paramsJson,
              ProtocolConnection::Answer answer = nullptr, int timeoutMs = 0);
    void close();
    bool closed() const { return closed_; }

    const std::string& targetId() const { return targetId_; }
    const std::string& sessionId() const { return sessionId_; }
    BrowserSession& browser() { return *browser_; }

    // Browser events for this page (by its session) and for targets it opened.
    void onEvent(const std::string& method, const JsonValue& params);
    void onOpenedTarget(const JsonValue& targetInfo);

    // The object events name as their sender; null once it is gone.
    void setSender(CoreWebView2* sender) { sender_ = sender; }
    int64_t addNavigationHandler(NavigationStartingHandler* handler);
    int64_t addNewWindowHandler(NewWindowRequestedHandler* handler);
    int64_t addMessageHandler(WebMessageReceivedHandler* handler);
    bool removeNavigationHandler(int64_t token) { return navigationHandlers_.remove(token); }
    bool removeNewWindowHandler(int64_t token) { return newWindowHandlers_.remove(token); }
    bool removeMessageHandler(int64_t token) { return messageHandlers_.remove(token); }
    void mapHost(const std::string& host, const std::string& folder);
    void setMessagesEnabled(bool enabled) { messagesEnabled_ = enabled; }
    // Hands the page a message as the event its listeners wait for.
    bool postJson(const std::string& json);

    // Since the environment's creation; negative until the page first painted.
    double firstPaintMs() const { return firstPaintMs_; }

  private:
    void prepare(std::function<void(bool)> done);
    void onRequestPaused(const JsonValue& params);
    bool raiseNavigationStarting(const std::string& uri);
    void raiseNewWindow(const std::string& targetId, const std::string& uri);
    void raiseMessage(const std::string& json, const std::string& source);
    // The address of the document a script context belongs to; empty when unknown.
    std::string documentOfContext(int64_t contextId) const;

    std::shared_ptr<BrowserSession> browser_;
    std::string targetId_, sessionId_;
    bool closed_ = false;
    bool messagesEnabled_ = true;
    CoreWebView2* sender_ = nullptr;
    int64_t nextToken_ = 1;
    HandlerList<NavigationStartingHandler> navigationHandlers_;
    HandlerList<NewWindowRequestedHandler> newWindowHandlers_;
    HandlerList<WebMessageReceivedHandler> messageHandlers_;
    HostMappings hosts_;
    // Which frame each script context runs in, and each frame's document: a web message
    // names the document that posted it.
    std::map<int64_t, std::string> contextFrames_;
    std::map<std::string, std::string> frameDocuments_;
    // Targets this page opened whose request was raised.
    std::set<std::string> openedAndRaised_;
    double firstPaintMs_ = -1;
};

// Every page made, for the development calls, which act on the newest one still open.
void registerPage(const std::shared_ptr<PageTarget>& page);
std::shared_ptr<PageTarget> newestPage();

}  // namespace lmv_runtime

// One environment's browser: the Chromium process with its private profile, and the page
// targets (one per controller) it routes events to. Creating thread only.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tools/webview_runtime/protocol_connection.h"

namespace lmv_runtime {

class PageTarget;

class BrowserSession : public std::enable_shared_from_this<BrowserSession> {
  public:
    using Clock = std::chrono::steady_clock;

    ~BrowserSession();

    // Starts Chromium; `ready` hears once whether it answered. False when it cannot start.
    bool launch(std::function<void(bool answered)> ready, std::string* problem);
    ProtocolConnection& connection() { return *connection_; }

    // Routes the page's events by its session, and new windows by their opener.
    void addPage(const std::shared_ptr<PageTarget>& page);

    Clock::time_point created() const { return created_; }
    // How long Chromium took to answer its first command; negative until it has.
    double startMs() const { return startMs_; }

  private:
    void onEvent(const std::string& method, const JsonValue& params, const std::string& sessionId);
    std::shared_ptr<PageTarget> pageWithTarget(const std::string& targetId);

    std::shared_ptr<ProtocolConnection> connection_ = std::make_shared<ProtocolConnection>();
    std::string profileFolder_;
    Clock::time_point created_ = Clock::now();
    double startMs_ = -1;
    std::map<std::string, std::weak_ptr<PageTarget>> pagesBySession_;
};

// The Chromium program this runtime drives: LMV_CHROMIUM when set, else the system's.
std::string chromiumProgram();

}  // namespace lmv_runtime

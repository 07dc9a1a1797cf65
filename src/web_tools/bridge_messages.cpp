// The page's messages ("eval", "http", "open") and the host scripts they queue.
//
// Main thread only: the runtime delivers messages there and the idle hook pumps there, so
// the queue needs no lock. Scripts never run inside the message handler, only in the pump.
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>

#include "host/script_runner.h"
#include "platform/utf.h"
#include "web_tools/bridge_routes.h"
#include "web_tools/bridge_text.h"
#include "web_tools/web_tools_state.h"

namespace lmv_web_tools {

namespace {

constexpr size_t kMaxPendingJobs = 256;
constexpr char kBusy[] = "{\"ok\":false,\"error\":\"Busy, try again.\"}";
// Each job runs as one parenthesised expression whose value is the result; an exception
// becomes the page's error object, quoted by the host script's lmvStr.
constexpr char kWrapperPrefix[] = "var __lmvR; try { __lmvR = (";
constexpr char kWrapperSuffix[] =
    "); } catch (e) { __lmvR = '{\"ok\":false,\"error\":' + lmvStr(\"After Effects: \" + "
    "e.toString()) + '}'; } __lmvR;";

// The id as the page gave it, truncated toward zero; 0 when missing (or sent as a string).
// Values no 64-bit integer holds come out as the processor's conversion gives them: the
// lowest value, which is never answered.
int64_t messageId(const FlatObject& message) {
    auto found = message.numbers.find(u"id");
    if (found == message.numbers.end()) return 0;
    double id = std::trunc(found->second);
    if (!(id >= -9223372036854775808.0 && id < 9223372036854775808.0))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(id);
}

std::string stringMember(const FlatObject& message, const char16_t* name) {
    auto found = message.strings.find(name);
    return found == message.strings.end() ? std::string()
                                          : lmv_platform::utf16ToUtf8(found->second);
}

}  // namespace

void PostReply(int64_t id, const std::string& utf8Text) {
    WebTools& tools = webTools();
    if (!tools.webView || id <= 0) return;
    std::u16string reply = BuildReply(id, lmv_platform::utf8ToUtf16(utf8Text));
    tools.webView->PostWebMessageAsJson(wide(reply));
}

void OnWebMessage(const std::u16string& json) {
    FlatObject message;
    if (!ParseFlatObject(json, message)) return;
    int64_t id = messageId(message);
    std::string kind = stringMember(message, u"kind");
    WebTools& tools = webTools();
    if (kind == "eval") {
        if (tools.pendingJobs.size() >= kMaxPendingJobs) {
            PostReply(id, kBusy);
            return;
        }
        tools.pendingJobs.push_back({id, stringMember(message, u"script")});
    } else if (kind == "http") {
        PostReply(id, answerHttp(stringMember(message, u"path"), stringMember(message, u"query")));
    } else if (kind == "open") {
        auto url = message.strings.find(u"url");
        OpenExternal(url == message.strings.end() ? std::u16string() : url->second);
        PostReply(id, "{}");
    }
}

bool JobsWaiting() {
    WebTools& tools = webTools();
    return tools.webView && !tools.pendingJobs.empty();
}

void PumpPending() {
    WebTools& tools = webTools();
    if (!tools.webView || tools.pendingJobs.empty()) return;
    // Jobs that arrive while these run wait for the next idle call.
    std::deque<EvalJob> jobs = std::move(tools.pendingJobs);
    tools.pendingJobs.clear();
    for (const EvalJob& job : jobs) {
        // A job's script may take the panel (and the web view) down; the rest are dropped.
        if (!tools.webView) return;
        std::string probe;
        ScriptRunner::run("typeof lmvCamAt", &probe, false);
        if (probe != "function" && !tools.hostScript.empty())
            ScriptRunner::run(tools.hostScript.c_str(), nullptr, false);
        std::string result;
        std::string wrapped = kWrapperPrefix + job.script + kWrapperSuffix;
        ScriptRunner::run(wrapped.c_str(), &result, false);
        PostReply(job.id, result);
    }
}

}  // namespace lmv_web_tools

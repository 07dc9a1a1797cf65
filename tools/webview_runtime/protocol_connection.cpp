#include "tools/webview_runtime/protocol_connection.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/threads.h"
#include "tools/webview_runtime/delivery.h"

namespace lmv_runtime {

namespace {

// A browser that has not ended this long after its pipe closed is ended by force.
constexpr int kGraceMs = 3000;
// One message larger than this (a screenshot is a few megabytes) means the stream is broken.
constexpr size_t kLargestMessage = 256u << 20;
// A browser that takes none of what waits for it this long has stopped reading, and one
// that lets this much pile up will not catch up: either is treated as gone.
constexpr uint64_t kStalledMs = 5000;
constexpr size_t kMostOutgoing = 64u << 20;
// How soon a pipe that was full is tried again.
constexpr int kRetryMs = 10;

// The id of an answer whose text is too deep for the reader: the browser writes it first.
bool leadingId(const std::string& raw, int64_t* id) {
    static constexpr char kPrefix[] = "{\"id\":";
    if (raw.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
    char* end = nullptr;
    long long value = std::strtoll(raw.c_str() + sizeof kPrefix - 1, &end, 10);
    if (end == raw.c_str() + sizeof kPrefix - 1) return false;
    *id = value;
    return true;
}

}  // namespace

ProtocolConnection::~ProtocolConnection() {
    shutdown();
}

bool ProtocolConnection::start(const std::vector<std::string>& argv, const std::string& logFile,
                               std::string* problem) {
    if (!program_.start(argv, logFile, problem)) return false;
    alive_ = true;
    // The reader holds no reference: shutdown() joins it before the connection goes.
    if (!lmv_platform::startThread(&reader_, [this] { readLoop(); })) {
        if (problem) *problem = "no reader thread";
        alive_ = false;
        program_.finish(0);
        return false;
    }
    return true;
}

bool ProtocolConnection::send(const std::string& method, const std::string& paramsJson,
                              const std::string& sessionId, Answer answer, int timeoutMs) {
    if (!alive_) return false;
    int64_t id = nextId_++;
    std::string text = "{\"id\":" + std::to_string(id) + ",\"method\":" + jsonQuote(method) +
                       ",\"params\":" + (paramsJson.empty() ? "{}" : paramsJson);
    if (!sessionId.empty()) text += ",\"sessionId\":" + jsonQuote(sessionId);
    text += "}";
    text.push_back('\0');
    if (answer) waiting_[id] = std::move(answer);
    if (outgoing_.empty()) lastProgressMs_ = lmv_platform::monotonicMilliseconds();
    outgoing_ += text;
    if (!flush()) return false;
    if (timeoutMs > 0 && waiting_.count(id)) {
        std::weak_ptr<ProtocolConnection> self = weak_from_this();
        lmv_platform::startDetachedThread([self, id, timeoutMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            deliverOnCreatingThread([self, id] {
                if (auto connection = self.lock()) connection->giveUp(id);
            });
        });
    }
    return true;
}

bool ProtocolConnection::flush() {
    while (!outgoing_.empty()) {
        long taken = program_.writeSome(outgoing_);
        if (taken < 0) {
            lose();
            return false;
        }
        if (taken == 0) break;
        outgoing_.erase(0, static_cast<size_t>(taken));
        lastProgressMs_ = lmv_platform::monotonicMilliseconds();
    }
    if (outgoing_.empty()) return true;
    if (outgoing_.size() > kMostOutgoing ||
        lmv_platform::monotonicMilliseconds() - lastProgressMs_ > kStalledMs) {
        std::fprintf(stderr,
                     "[LMV Runtime] the browser stopped reading its pipe; it is taken "
                     "for gone\n");
        lose();
        return false;
    }
    flushLater();
    return true;
}

// Creating thread. One retry at a time, delivered like the reader's messages.
void ProtocolConnection::flushLater() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    std::weak_ptr<ProtocolConnection> self = weak_from_this();
    lmv_platform::startDetachedThread([self] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
        deliverOnCreatingThread([self] {
            auto connection = self.lock();
            if (!connection) return;
            connection->flushScheduled_ = false;
            if (connection->alive_) connection->flush();
        });
    });
}

void ProtocolConnection::giveUp(int64_t id) {
    auto found = waiting_.find(id);
    if (found == waiting_.end()) return;
    Answer answer = std::move(found->second);
    waiting_.erase(found);
    answer(nullptr, {});
}

void ProtocolConnection::shutdown() {
    alive_ = false;
    outgoing_.clear();
    program_.finish(kGraceMs);
    if (reader_.joinable()) reader_.join();
    waiting_.clear();
}

// Reader thread. Whole messages go to the creating thread as text; a connection that is gone
// by then (its weak reference empty) takes nothing.
void ProtocolConnection::readLoop() {
    std::weak_ptr<ProtocolConnection> self = weak_from_this();
    std::string pending;
    char buffer[65536];
    for (;;) {
        long got = program_.read(buffer, sizeof buffer);
        if (got <= 0) break;
        size_t scanFrom = pending.size();
        pending.append(buffer, static_cast<size_t>(got));
        size_t start = 0;
        for (size_t end = pending.find('\0', scanFrom); end != std::string::npos;
             end = pending.find('\0', start)) {
            std::string message = pending.substr(start, end - start);
            deliverOnCreatingThread([self, message = std::move(message)] {
                if (auto connection = self.lock()) connection->dispatch(message);
            });
            start = end + 1;
        }
        pending.erase(0, start);
        if (pending.size() > kLargestMessage) break;
    }
    deliverOnCreatingThread([self] {
        if (auto connection = self.lock()) connection->lose();
    });
}

void ProtocolConnection::dispatch(const std::string& raw) {
    JsonValue message;
    int64_t id = 0;
    if (!parseJsonDocument(raw, message)) {
        // Too deep or too odd for our reader: an answer still settles its command, as an error.
        if (!leadingId(raw, &id)) return;
        message = JsonValue{};
        message.kind = JsonValue::Object;
        JsonValue error;
        error.kind = JsonValue::Object;
        error.members["message"].kind = JsonValue::String;
        error.members["message"].text = "unreadable answer";
        message.members["error"] = error;
    } else if (const JsonValue* idValue = message.find("id");
               idValue && idValue->kind == JsonValue::Number) {
        id = static_cast<int64_t>(idValue->number);
    }
    if (id != 0) {
        auto found = waiting_.find(id);
        if (found == waiting_.end()) return;
        Answer answer = std::move(found->second);
        waiting_.erase(found);
        answer(&message, raw);
        return;
    }
    const JsonValue* method = message.find("method");
    if (!method || method->kind != JsonValue::String || !eventSink_) return;
    static const JsonValue kNoParams;
    const JsonValue* params = message.find("params");
    const JsonValue* session = message.find("sessionId");
    eventSink_(method->text, params ? *params : kNoParams,
               session && session->kind == JsonValue::String ? session->text : std::string());
}

// The browser ended or its pipe broke: every waiting command hears so once.
void ProtocolConnection::lose() {
    bool wasAlive = alive_;
    alive_ = false;
    outgoing_.clear();
    std::map<int64_t, Answer> abandoned;
    abandoned.swap(waiting_);
    for (auto& [id, answer] : abandoned) answer(nullptr, {});
    if (wasAlive && gone_) gone_();
}

}  // namespace lmv_runtime

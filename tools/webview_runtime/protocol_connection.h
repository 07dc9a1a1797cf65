// One browser process and its debugging pipe: commands go out as NUL-terminated JSON texts,
// answers and events come back the same way. A reader thread splits and parses what arrives;
// everything it hands on runs on the creating thread, so the rest of the runtime needs no
// locks. Sending never waits for the browser (the creating thread is the host's main
// thread): what the pipe does not take now waits in `outgoing_` and goes on later; a browser
// that takes nothing of it for kStalledMs is treated as gone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pairing/json.h"
#include "platform/piped_program.h"

namespace lmv_runtime {

class ProtocolConnection : public std::enable_shared_from_this<ProtocolConnection> {
  public:
    // `message`: the whole answer (its "result" or "error"), or null when the browser went
    // away first. `raw`: its text as it came.
    using Answer = std::function<void(const JsonValue* message, const std::string& raw)>;
    using EventSink = std::function<void(const std::string& method, const JsonValue& params,
                                         const std::string& sessionId)>;

    ~ProtocolConnection();

    bool start(const std::vector<std::string>& argv, const std::string& logFile,
               std::string* problem);
    // Sends a command; `paramsJson` is an object's text. False (and `answer` dropped) when
    // the browser is gone. With `timeoutMs`, an answer that has not come by then is given
    // up: `answer` hears null. Creating thread only.
    bool send(const std::string& method, const std::string& paramsJson,
              const std::string& sessionId, Answer answer, int timeoutMs = 0);
    void onEvent(EventSink sink) { eventSink_ = std::move(sink); }
    void onGone(std::function<void()> gone) { gone_ = std::move(gone); }
    bool alive() const { return alive_; }
    long processId() const { return program_.id(); }
    // Closes the pipe, lets the browser end (by force after a grace time), and waits for the
    // reader. Creating thread only; later sends fail.
    void shutdown();

  private:
    void readLoop();
    void dispatch(const std::string& raw);
    void lose();
    void giveUp(int64_t id);
    // Writes what the pipe takes of `outgoing_`; false when the browser is taken for gone.
    bool flush();
    void flushLater();

    lmv_platform::PipedProgram program_;
    std::thread reader_;
    bool alive_ = false;
    int64_t nextId_ = 1;
    std::map<int64_t, Answer> waiting_;
    std::string outgoing_;         // what the pipe has not taken yet
    uint64_t lastProgressMs_ = 0;  // when the pipe last took bytes of it
    bool flushScheduled_ = false;
    EventSink eventSink_;
    std::function<void()> gone_;
};

}  // namespace lmv_runtime

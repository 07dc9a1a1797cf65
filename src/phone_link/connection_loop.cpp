// The connection thread: accepts phones and reads their requests without letting any one
// connection hold up another.
//
// Every socket is non-blocking and waited on together. A connection's first read (the
// request text) must come within kFirstReadTimeoutMs; a body then grows as readBody would
// grow it (until its length, the peer's close, or a gap of kBodyGapMs); and the whole request
// must be in within kRequestDeadlineMs, or the connection is closed unanswered. Only complete
// requests reach the workers, so a dripping peer costs a descriptor and a few bytes, never a
// thread. Streams are set up here: one small header and a brief lock.
#include <algorithm>

#include "pairing/pair_request.h"
#include "phone_link/access_gate.h"
#include "phone_link/control_endpoints.h"
#include "phone_link/http_io.h"
#include "phone_link/network_arrivals.h"
#include "phone_link/server_state.h"
#include "platform/clock.h"
#include "platform/log.h"

using namespace lmv_platform;

namespace {

constexpr size_t kMaxRequestBytes = 2047;
constexpr uint64_t kFirstReadTimeoutMs = 500;
constexpr uint64_t kBodyGapMs = 500;
constexpr uint64_t kRequestDeadlineMs = 5000;
// Connections being read at once; past this the listening socket is left alone and new
// phones wait in the backlog until some finish or time out.
constexpr size_t kMaxPendingConnections = 512;
// Accepts taken per wake-up, so a flood of connects cannot starve the reads.
constexpr int kAcceptsPerRound = 64;
// After a failed accept (out of descriptors, say) the listening socket rests this long,
// doubling while failures persist.
constexpr uint64_t kAcceptBackoffFirstMs = 2;
constexpr uint64_t kAcceptBackoffMaxMs = 200;
// The wait is bounded even with nothing due, so a missed wake-up costs at most this.
constexpr int kLongestWaitMs = 250;
// Sends of an answer by a worker give up after this; answers are small.
constexpr int kAnswerSendTimeoutMs = 2000;

struct PendingConnection {
    SocketHandle socket = kInvalidSocket;
    uint64_t acceptedAt = 0;
    uint64_t lastDataAt = 0;
    bool headRead = false;
    bool pair = false;  // holds a pair slot
    const ControlRoute* route = nullptr;
    size_t bodyTarget = 0;
    PhoneRequest request;
    bool finished = false;
};

}  // namespace

void MJPEGServer::Impl::connectionLoop() {
    std::vector<PendingConnection> pending;
    std::vector<SocketReadiness> waits;
    uint64_t acceptRestsUntil = 0;
    uint64_t acceptBackoff = 0;

    auto drop = [&](PendingConnection& c) {
        closeSocket(c.socket);
        if (c.pair) releasePairSlot(c.request.peer);
        if (c.pair || c.route) --requestsInProgress;
        c.finished = true;
    };
    auto handOver = [&](PendingConnection& c) {
        setNonBlocking(c.socket, false);
        setSendTimeout(c.socket, kAnswerSendTimeoutMs);
        enqueue(RequestJob{c.socket, c.route, std::move(c.request)});
        c.finished = true;
    };
    auto startBody = [&](PendingConnection& c) {
        ++requestsInProgress;
        c.request.body = bodyInFirstRead(c.request.text);
        c.bodyTarget = bodyTarget(c.request.text);
        if (c.request.body.size() >= c.bodyTarget) handOver(c);
    };
    // The route table, applied once the request text is in.
    auto route = [&](PendingConnection& c) {
        const std::string& text = c.request.text;
        if (text.starts_with("POST /pair")) {
            if (!takePairSlot(c.request.peer)) {
                // Answered at once, unread: pairing work is limited per address and in all.
                std::string answer = framePairResponse(pairingBusyResult());
                sendBytesNow(c.socket, answer.data(), answer.size());
                closeSocket(c.socket);
                c.finished = true;
                return;
            }
            c.pair = true;
            startBody(c);
            return;
        }
        if (text.starts_with("GET /info")) {
            c.route = &infoRoute();  // ungated, and nothing but the info answer
            networkArrivals().note(ArrivalKind::Request, c.request.peer, Refusal::None,
                                   monotonicMilliseconds());
            startBody(c);
            return;
        }
        if (!applyAccessGate(c.socket, text, c.request.peer)) {
            c.finished = true;
            return;
        }
        c.route = findControlRoute(text);
        if (c.route) {
            if (c.route->takesBody) {
                startBody(c);
            } else {
                ++requestsInProgress;
                handOver(c);
            }
            return;
        }
        setNonBlocking(c.socket, false);
        setUpStream(c.socket, text, c.request.peer);
        c.finished = true;
    };
    auto readFrom = [&](PendingConnection& c, uint64_t now) {
        if (!c.headRead) {
            std::string text(kMaxRequestBytes, '\0');
            long got = receiveBytes(c.socket, text.data(), text.size());
            if (got < 0 && isWouldBlockError(lastSocketError())) return;
            if (got <= 0) {
                drop(c);
                return;
            }
            text.resize(static_cast<size_t>(got));
            c.request.text = std::move(text);
            c.headRead = true;
            c.lastDataAt = now;
            route(c);
            return;
        }
        char chunk[kBodyReadChunk];
        long got = receiveBytes(c.socket, chunk, sizeof chunk);
        if (got < 0 && isWouldBlockError(lastSocketError())) return;
        if (got <= 0) {
            handOver(c);  // the peer stopped sending: the body is what came
            return;
        }
        c.request.body.append(chunk, static_cast<size_t>(got));
        c.lastDataAt = now;
        if (c.request.body.size() >= c.bodyTarget) handOver(c);
    };
    auto acceptSome = [&](uint64_t now) {
        for (int i = 0; i < kAcceptsPerRound && pending.size() < kMaxPendingConnections; ++i) {
            SocketAddress peerAddress;
            SocketHandle socket = acceptConnection(listenSocket, &peerAddress);
            if (socket == kInvalidSocket) {
                int error = lastSocketError();
                if (isWouldBlockError(error) || !running) return;
                acceptBackoff = acceptBackoff ? std::min(acceptBackoff * 2, kAcceptBackoffMaxMs)
                                              : kAcceptBackoffFirstMs;
                acceptRestsUntil = now + acceptBackoff;
                return;
            }
            acceptBackoff = 0;
            setNoDelay(socket, true);
            setNonBlocking(socket, true);
            PendingConnection c;
            c.socket = socket;
            c.request.peer = peerAddressText(peerAddress);
            c.acceptedAt = now;
            pending.push_back(std::move(c));
        }
    };

    while (running) {
        uint64_t now = monotonicMilliseconds();
        uint64_t nextDue = now + kLongestWaitMs;
        for (PendingConnection& c : pending) {
            if (!c.headRead) {
                if (now - c.acceptedAt >= kFirstReadTimeoutMs)
                    drop(c);  // silent: unanswered
                else
                    nextDue = std::min(nextDue, c.acceptedAt + kFirstReadTimeoutMs);
            } else if (now - c.acceptedAt >= kRequestDeadlineMs) {
                drop(c);  // a whole request too slow to come: closed unanswered
            } else if (now - c.lastDataAt >= kBodyGapMs) {
                handOver(c);  // as readBody's receive time-out: the body is what came
            } else {
                nextDue = std::min(
                    {nextDue, c.lastDataAt + kBodyGapMs, c.acceptedAt + kRequestDeadlineMs});
            }
        }
        std::erase_if(pending, [](const PendingConnection& c) { return c.finished; });

        waits.clear();
        bool listening = now >= acceptRestsUntil && pending.size() < kMaxPendingConnections;
        if (listening)
            waits.push_back({listenSocket, true});
        else if (acceptRestsUntil > now)
            nextDue = std::min(nextDue, acceptRestsUntil);
        for (const PendingConnection& c : pending) waits.push_back({c.socket, true});
        int waitMs = static_cast<int>(nextDue > now ? nextDue - now : 0);
        if (waitForSockets(waits.data(), waits.size(), waitMs) < 0) continue;
        if (!running) break;

        now = monotonicMilliseconds();
        size_t first = listening ? 1 : 0;
        // Connections first: `pending` may grow when accepting, and `waits` follows it.
        for (size_t i = first; i < waits.size(); ++i)
            if (waits[i].readable || waits[i].broken) readFrom(pending[i - first], now);
        if (listening && (waits[0].readable || waits[0].broken)) acceptSome(now);
        std::erase_if(pending, [](const PendingConnection& c) { return c.finished; });
    }
    for (PendingConnection& c : pending) drop(c);
}

// MJPEGServer::Impl: the server's running state and the record phones and host share.
//
// Threads:
// - host main thread: start, stop, setControlPort, frames, all has/take pairs and setters;
// - the connection thread (connectionLoop): accepts, reads every request (head and body)
//   without blocking on any one peer, applies the access gate, sets up streams, and hands
//   complete requests to the workers;
// - a fixed pool of request workers: run one complete request each (no reads, bounded
//   sends) and close its socket;
// - detached name-lookup threads, one per new stream client. Each holds a shared_ptr to
//   this record, so it outlives them all.
// Locks: each group of fields has its own mutex. The only nesting is clientsLock, then
// registrationLock. jobsLock, pairSlotsLock and lookupsLock are leaves. No lock here is held
// across a send or a receive or a call into another subsystem, except that sockets are shut
// down or closed under clientsLock. Pending flags, running, port and controlPort are
// atomics that the host's idle pass reads without a lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "phone_link/latency_window.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/phone_request.h"
#include "phone_link/rate_meter.h"
#include "platform/net.h"

class FramePart;  // one multipart part, as the stream writer sends it

namespace lmv_mdns {
class Responder;
}

struct ControlRoute;

// One complete request on its way to a worker. `route` is null for POST /pair.
struct RequestJob {
    lmv_platform::SocketHandle socket = lmv_platform::kInvalidSocket;
    const ControlRoute* route = nullptr;
    PhoneRequest request;
};

struct PendingRegister {
    std::string deviceName;
    std::string cameraName;
};

// Destroys a responder; defined with the advertising hooks, which know its type.
struct ResponderDeleter {
    void operator()(lmv_mdns::Responder* responder) const;
};

struct MJPEGServer::Impl : std::enable_shared_from_this<MJPEGServer::Impl> {
    std::atomic<bool> running{false};
    std::atomic<uint16_t> port{0};
    std::atomic<uint16_t> controlPort{0};
    // Set by setControlPort, cleared by stop: a restarted server must not announce the last
    // run's port before the host has given it this run's.
    std::atomic<bool> controlPortThisRun{false};
    lmv_platform::SocketHandle listenSocket = lmv_platform::kInvalidSocket;
    mutable std::mutex clientsLock;
    std::vector<ClientInfo> clients;
    std::unique_ptr<lmv_mdns::Responder, ResponderDeleter> responder;  // main thread only
    CameraSample cameraValues;
    std::atomic<bool> cameraPending{false};
    mutable std::mutex cameraLock;
    TimelineState timeline;
    mutable std::mutex timelineLock;
    // True while a host's passes have stopped publishing (timelineLock); readers wait on
    // `publication`. A server no host drives never pauses.
    bool publicationsPaused = false;
    std::condition_variable publication;
    // When a worker last took a request (monotonic ms; 0: none in this run).
    std::atomic<uint64_t> lastRequestMs{0};
    TimelineAction action;
    std::atomic<bool> actionPending{false};
    mutable std::mutex actionLock;
    int32_t recordCommand = kRecordNone;
    std::atomic<bool> recordPending{false};
    mutable std::mutex recordLock;
    std::vector<std::string> cameraNames;
    mutable std::mutex cameraNamesLock;
    std::deque<Registration> registrations;  // registrationLock; at most kMaxRegistrations
    std::atomic<bool> registrationPending{false};
    mutable std::mutex registrationLock;
    std::map<std::string, PendingRegister> pendingRegisters;  // clientsLock
    struct StreamCounters {
        RateMeter sent;
        uint64_t dropped = 0;
        LatencyWindow motionToFrame;
    };
    // By address (clientsLock); emptied by stop, and of absent addresses when it grows.
    std::map<std::string, StreamCounters> streamCounters;

    std::thread connectionThread;

    // Complete requests waiting for a worker (jobsLock). Stop drops those not yet begun.
    std::vector<std::thread> workers;
    std::mutex jobsLock;
    std::condition_variable jobsReady;
    std::deque<RequestJob> jobs;
    bool workersStopping = false;
    // Requests routed to a handler or to pairing and not yet finished (reading, queued or
    // running).
    std::atomic<int> requestsInProgress{0};

    // POST /pair connections being read or answered, in all and per address (pairSlotsLock).
    std::mutex pairSlotsLock;
    int pairsInProgress = 0;
    std::map<std::string, int> pairsByAddress;

    // Frame writes in progress and the stream sockets removed meanwhile (clientsLock). A
    // removed client's socket is shut down at once but closed only when no write can still
    // be using its number, so a new connection that got the number never receives the rest
    // of an old frame.
    int framesInFlight = 0;
    std::function<void()> frameWrittenHook;  // tests only; set before frames are pushed
    std::vector<lmv_platform::SocketHandle> retiredSockets;

    // Name lookups still running (lookupsLock): stop does not wait for them (a slow resolver
    // must not hold the host's thread), destruction does.
    mutable std::mutex lookupsLock;
    std::condition_variable lookupsChanged;
    int liveLookups = 0;

    // Queues a phone's registration; caller holds registrationLock.
    void queueRegistrationLocked(const std::string& source, const std::string& deviceName,
                                 const std::string& cameraName);

    void connectionLoop();
    void workerLoop();
    bool startWorkers();
    void stopWorkers();
    void enqueue(RequestJob job);
    // For the readers of what the passes publish: returns at once while the passes publish,
    // else when the next pass has run or `milliseconds` have passed.
    void waitForPublications(int milliseconds);
    bool takePairSlot(const std::string& peer);
    void releasePairSlot(const std::string& peer);
    void setUpStream(lmv_platform::SocketHandle socket, const std::string& request,
                     const std::string& peer);
    void addClient(lmv_platform::SocketHandle socket, const std::string& peer,
                   bool wantsMotionSequence);
    void startNameLookup(int fd, const std::string& peer);
    bool waitForLookups(int milliseconds);
    // Counts a frame written to `sockets` (sent, or dropped for those in `failed`) for their
    // clients' addresses; caller holds clientsLock.
    void countFrameLocked(const std::vector<lmv_platform::SocketHandle>& sockets,
                          const std::vector<lmv_platform::SocketHandle>& failed);
    // Removes a stream socket from use; caller holds clientsLock.
    void retireSocketLocked(lmv_platform::SocketHandle socket);
    // Writes one frame to `sockets` (framesInFlight already counts it), drops the clients
    // that could not take it, and returns their sockets.
    std::vector<lmv_platform::SocketHandle> writeFrame(
        const std::vector<lmv_platform::SocketHandle>& sockets, const FramePart& part,
        const FrameMotion& motion);
    // The client's motion to frame: a datagram's arrival to its first frame's write end;
    // caller holds clientsLock.
    void timeMotionToFrameLocked(lmv_platform::SocketHandle socket, uint64_t arrivalMicros,
                                 uint64_t writtenMicros);
};

// Registrations waiting for the host: one per phone, so this bounds how many phones can
// register between two host passes without the oldest being lost.
inline constexpr size_t kMaxRegistrations = 64;

// Copies text into a fixed array: cut to its size less one, always NUL-terminated. A cut
// never splits a UTF-8 character: a name cut inside one would never match the layer named
// after it again.
template <size_t N>
void copyText(char (&target)[N], const std::string& text) {
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.copy(target, n);
    target[n] = '\0';
}

// The advertising hooks the server calls at start, stop and on a new control port.
void startAdvertising(MJPEGServer::Impl& state);
void stopAdvertising(MJPEGServer::Impl& state);
void advertiseControlPort(MJPEGServer::Impl& state);

// MJPEGServer::Impl: the server's running state and the record phones and host share.
//
// Threads and locks:
// - host main thread: start, stop, setControlPort, frames, all has/take pairs and setters;
// - accept thread: reads each request, the access gate, stream setup (clientsLock);
// - detached workers, one per control request, POST /pair and new stream client's name
//   lookup. Each holds a shared_ptr to this record, so it outlives them all.
// Each group of fields has its own mutex. The only nesting is clientsLock, then
// registrationLock. workersLock is a leaf. No lock here is held across a send, a receive or
// a call into another subsystem, except that removeClient/closeAllClients close sockets
// under clientsLock. Pending flags, running, port and controlPort are atomics that the
// host's idle pass reads without a lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "phone_link/mjpeg_server.h"
#include "platform/net.h"

namespace lmv_mdns {
class Responder;
}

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
    lmv_platform::SocketHandle listenSocket = lmv_platform::kInvalidSocket;
    std::thread acceptThread;
    mutable std::mutex clientsLock;
    std::vector<ClientInfo> clients;
    std::unique_ptr<lmv_mdns::Responder, ResponderDeleter> responder;  // main thread only
    CameraSample cameraValues;
    std::atomic<bool> cameraPending{false};
    mutable std::mutex cameraLock;
    TimelineState timeline;
    mutable std::mutex timelineLock;
    TimelineAction action;
    std::atomic<bool> actionPending{false};
    mutable std::mutex actionLock;
    int32_t recordCommand = kRecordNone;
    std::atomic<bool> recordPending{false};
    mutable std::mutex recordLock;
    std::vector<std::string> cameraNames;
    mutable std::mutex cameraNamesLock;
    Registration registration;
    std::atomic<bool> registrationPending{false};
    mutable std::mutex registrationLock;
    std::map<std::string, PendingRegister> pendingRegisters;  // clientsLock

    // Worker bookkeeping: how many run, and the sockets of those still answering, so stop
    // can cut their slow reads short instead of waiting out a dribbling peer. Name lookups
    // cannot be cut short; stop does not wait for them (they hold the state themselves),
    // only destruction does, so the host's thread is not held by a slow resolver.
    mutable std::mutex workersLock;
    std::condition_variable workersChanged;
    int liveWorkers = 0;  // request and pair workers
    int liveLookups = 0;  // name-lookup workers
    std::set<lmv_platform::SocketHandle> workerSockets;

    void acceptLoop();
    void routeConnection(lmv_platform::SocketHandle socket, std::string request,
                         const std::string& peer);
    using WorkerBody = void (*)(Impl&, lmv_platform::SocketHandle, const std::string& request,
                                const std::string& peer);
    bool startWorker(lmv_platform::SocketHandle socket, WorkerBody work, std::string request,
                     std::string peer);
    void setUpStream(lmv_platform::SocketHandle socket, const std::string& request,
                     const std::string& peer);
    void addClient(lmv_platform::SocketHandle socket, const std::string& peer);
    void startNameLookup(int fd, const std::string& peer);
    // Waits until no worker (and, with `lookupsToo`, no name lookup) runs, or the time is
    // up; false when some still run.
    bool waitForWorkers(int milliseconds, bool lookupsToo);
    void interruptWorkers();
};

// Copies text into a fixed array: cut to its size less one, always NUL-terminated.
template <size_t N>
void copyText(char (&target)[N], const std::string& text) {
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(target, n);
    target[n] = '\0';
}

// The advertising hooks the server calls at start, stop and on a new control port.
void startAdvertising(MJPEGServer::Impl& state);
void stopAdvertising(MJPEGServer::Impl& state);
void advertiseControlPort(MJPEGServer::Impl& state);

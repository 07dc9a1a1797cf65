// Start and stop, the accept loop, the route table and the worker threads.
//
// The accept thread reads the one request of each connection (a single read, bounded by a
// 500 ms receive time-out), applies the access gate and either sets up a stream itself or
// hands the connection to a detached worker. Workers hold a shared_ptr to the state, and
// stop() cuts their reads short and waits (bounded) for them, so no worker outlives the
// server object in practice and none can touch freed state in any case.
#include <chrono>

#include "pairing/security_store.h"
#include "phone_link/access_gate.h"
#include "phone_link/control_endpoints.h"
#include "phone_link/http_io.h"
#include "phone_link/server_state.h"
#include "phone_link/text_readers.h"
#include "platform/log.h"
#include "platform/threads.h"

using namespace lmv_platform;

namespace {

constexpr size_t kMaxRequestBytes = 2047;
constexpr int kFirstReadTimeoutMs = 500;
constexpr int kListenBacklog = 8;
// How long stop() waits for workers whose sockets it has cut, and destruction for name
// lookups too. A worker past this keeps its own reference to the state.
constexpr int kWorkerDrainMs = 3000;

void runControlRequest(MJPEGServer::Impl& state, SocketHandle socket, const std::string& request,
                       const std::string& peer) {
    std::string line(firstLine(request));
    logLine("[LMV HTTP] Incoming: %s", line.c_str());
    if (const ControlRoute* route = findControlRoute(request))
        route->handle(state, socket, request, peer);
}

void runPairRequest(MJPEGServer::Impl&, SocketHandle socket, const std::string& request,
                    const std::string& peer) {
    handlePostPair(socket, request, peer);
}

}  // namespace

MJPEGServer::MJPEGServer() : impl(std::make_shared<Impl>()) {}

MJPEGServer::~MJPEGServer() {
    stop();
    // Let reverse lookups finish before the code that runs them can go away with the
    // plug-in; they cannot touch freed state either way.
    impl->waitForWorkers(kWorkerDrainMs, true);
}

uint16_t MJPEGServer::start(uint16_t port) {
    Impl& s = *impl;
    if (s.running) return s.port;
    if (!acquireWinsock()) {
        logLine("[LMV] WSAStartup failed");
        return 0;
    }
    SecurityStore::instance().resetForServerStart();
    SocketHandle listener = openDualStackSocket(SocketType::Stream, port);
    if (listener == kInvalidSocket) {
        releaseWinsock();
        return 0;
    }
    if (!listenOn(listener, kListenBacklog)) {
        closeSocket(listener);
        releaseWinsock();
        return 0;
    }
    SocketAddress bound;
    uint16_t boundPort = localAddressOf(listener, &bound) ? bound.port() : 0;
    s.listenSocket = listener;
    s.port = boundPort;
    s.running = true;
    try {
        s.acceptThread = std::thread([state = impl] { state->acceptLoop(); });
    } catch (const std::system_error&) {
        // Without an accept thread there is no server.
        s.running = false;
        s.port = 0;
        closeSocket(listener);
        s.listenSocket = kInvalidSocket;
        releaseWinsock();
        return 0;
    }
    startAdvertising(s);
    logLine("[LMV] MJPEG server listening on port %d", static_cast<int>(boundPort));
    return boundPort;
}

void MJPEGServer::stop() {
    Impl& s = *impl;
    if (!s.running) return;
    s.running = false;
    stopAdvertising(s);
    // Shutting the listening socket down wakes a blocked accept (closing alone does not on
    // Linux) and makes any later accept fail; it is closed only once the accept thread is
    // gone, so that thread never uses a socket number that was reused meanwhile.
    shutdownSocket(s.listenSocket);
    if (s.acceptThread.joinable()) s.acceptThread.join();
    closeSocket(s.listenSocket);
    s.listenSocket = kInvalidSocket;
    s.interruptWorkers();
    if (!s.waitForWorkers(kWorkerDrainMs, false))
        logLine("[LMV] MJPEG server stopped with %d worker(s) still finishing", liveWorkerCount());
    closeAllClients();
    s.port = 0;
    releaseWinsock();
    logLine("[LMV] MJPEG server stopped");
}

void MJPEGServer::setControlPort(uint16_t port) {
    impl->controlPort = port;
    advertiseControlPort(*impl);
}

void MJPEGServer::Impl::acceptLoop() {
    while (running) {
        SocketAddress peerAddress;
        SocketHandle socket = acceptConnection(listenSocket, &peerAddress);
        if (socket == kInvalidSocket) {
            if (!running) break;
            continue;
        }
        setNoDelay(socket, true);
        setReceiveTimeout(socket, kFirstReadTimeoutMs);
        std::string request(kMaxRequestBytes, '\0');
        long got = receiveBytes(socket, request.data(), request.size());
        if (got <= 0) {
            closeSocket(socket);
            continue;
        }
        request.resize(static_cast<size_t>(got));
        routeConnection(socket, std::move(request), peerAddressText(peerAddress));
    }
}

void MJPEGServer::Impl::routeConnection(SocketHandle socket, std::string request,
                                        const std::string& peer) {
    if (request.starts_with("POST /pair")) {
        startWorker(socket, runPairRequest, std::move(request), peer);
        return;
    }
    if (!request.starts_with("GET /info") && !applyAccessGate(socket, request, peer)) return;
    if (findControlRoute(request)) {
        startWorker(socket, runControlRequest, std::move(request), peer);
        return;
    }
    setUpStream(socket, request, peer);
}

bool MJPEGServer::Impl::startWorker(SocketHandle socket, WorkerBody work, std::string request,
                                    std::string peer) {
    {
        std::lock_guard guard(workersLock);
        ++liveWorkers;
        workerSockets.insert(socket);
    }
    auto self = shared_from_this();
    bool started = startDetachedThread(
        [self, socket, work, request = std::move(request), peer = std::move(peer)] {
            work(*self, socket, request, peer);
            std::lock_guard guard(self->workersLock);
            // Closed under the lock, so stop() never shuts down a number already reused.
            closeSocket(socket);
            self->workerSockets.erase(socket);
            --self->liveWorkers;
            self->workersChanged.notify_all();
        });
    if (started) return true;
    // No thread for it: drop this connection and keep accepting.
    std::lock_guard guard(workersLock);
    closeSocket(socket);
    workerSockets.erase(socket);
    --liveWorkers;
    workersChanged.notify_all();
    logLine("[LMV HTTP] no worker thread for a request; connection closed");
    return false;
}

void MJPEGServer::Impl::interruptWorkers() {
    std::lock_guard guard(workersLock);
    for (SocketHandle socket : workerSockets) shutdownSocket(socket);
}

bool MJPEGServer::Impl::waitForWorkers(int milliseconds, bool lookupsToo) {
    std::unique_lock guard(workersLock);
    return workersChanged.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] {
        return liveWorkers == 0 && (!lookupsToo || liveLookups == 0);
    });
}

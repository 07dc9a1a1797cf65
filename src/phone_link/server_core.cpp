// Start and stop, and the control port.
//
// Start opens the listening socket, the connection thread and the request workers; stop
// ends the connection thread first (no new requests), then the workers (a begun request
// finishes, a queued one is closed), then the streams.
#include "pairing/security_store.h"
#include "phone_link/server_state.h"
#include "platform/log.h"
#include "platform/threads.h"

using namespace lmv_platform;

namespace {

// Large enough that a burst of phones connecting together is never refused by the system.
constexpr int kListenBacklog = 128;
// How long destruction waits for name lookups, so their code is still loaded when they end.
constexpr int kLookupDrainMs = 3000;

}  // namespace

MJPEGServer::MJPEGServer() : impl(std::make_shared<Impl>()) {}

MJPEGServer::~MJPEGServer() {
    stop();
    impl->waitForLookups(kLookupDrainMs);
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
    if (!listenOn(listener, kListenBacklog) || !setNonBlocking(listener, true)) {
        closeSocket(listener);
        releaseWinsock();
        return 0;
    }
    SocketAddress bound;
    uint16_t boundPort = localAddressOf(listener, &bound) ? bound.port() : 0;
    s.listenSocket = listener;
    s.port = boundPort;
    s.lastRequestMs = 0;
    s.running = true;
    // The state is held by the threads too, though stop joins them all.
    bool started = s.startWorkers() &&
                   startThread(&s.connectionThread, [state = impl] { state->connectionLoop(); });
    if (!started) {
        s.running = false;
        s.stopWorkers();
        s.port = 0;
        closeSocket(listener);
        s.listenSocket = kInvalidSocket;
        releaseWinsock();
        logLine("[LMV] MJPEG server could not start its threads");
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
    {
        // A reader waiting for the next pass has none coming.
        std::lock_guard guard(s.timelineLock);
        s.publicationsPaused = false;
    }
    s.publication.notify_all();
    stopAdvertising(s);
    // Shutting the listening socket down wakes the connection thread's wait at once; it is
    // closed only after the join, so that thread never uses a reused socket number.
    shutdownSocket(s.listenSocket);
    if (s.connectionThread.joinable()) s.connectionThread.join();
    closeSocket(s.listenSocket);
    s.listenSocket = kInvalidSocket;
    s.stopWorkers();
    closeAllClients();
    {
        std::lock_guard guard(s.clientsLock);
        s.streamCounters.clear();
    }
    s.port = 0;
    s.controlPortThisRun = false;
    releaseWinsock();
    logLine("[LMV] MJPEG server stopped");
}

void MJPEGServer::setControlPort(uint16_t port) {
    impl->controlPort = port;
    impl->controlPortThisRun = true;
    advertiseControlPort(*impl);
}

bool MJPEGServer::Impl::waitForLookups(int milliseconds) {
    std::unique_lock guard(lookupsLock);
    return lookupsChanged.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                   [&] { return liveLookups == 0; });
}

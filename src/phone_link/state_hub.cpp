// The accessors through which the host and the panel read and drain the shared record.
#include <algorithm>

#include "pairing/security_store.h"
#include "phone_link/server_state.h"
#include "platform/clock.h"

namespace {

// A phone that drives the timeline asks for it every second or so; after this long with no
// request and no stream, it is gone.
constexpr uint64_t kPhonesQuietAfterMs = 3000;

}  // namespace

bool MJPEGServer::isRunning() const {
    return impl->running.load();
}
// Reads a plain pointer that start and stop replace, so call it from the host's main thread. A
// responder that failed to start has been reset to null and counts as not advertising.
bool MJPEGServer::isAdvertising() const {
    return impl->responder != nullptr;
}
uint16_t MJPEGServer::port() const {
    return impl->port.load();
}

int MJPEGServer::clientCount() const {
    std::lock_guard guard(impl->clientsLock);
    return static_cast<int>(impl->clients.size());
}

// Returns a copy made under the lock, so the caller can walk it freely; a client in it may already
// be gone by the time the caller acts.
std::vector<ClientInfo> MJPEGServer::snapshotClients() const {
    std::lock_guard guard(impl->clientsLock);
    return impl->clients;
}

// An address with no counters gives a default StreamHealth.
StreamHealth MJPEGServer::streamHealth(const std::string& ip) const {
    std::lock_guard guard(impl->clientsLock);
    auto it = impl->streamCounters.find(ip);
    if (it == impl->streamCounters.end()) return {};
    // This refers into the map entry, which stop clears under clientsLock, so the lock is held
    // until the last read.
    const RateMeter& sent = it->second.sent;
    StreamHealth health{sent.total(), it->second.dropped,
                        sent.perSecond(lmv_platform::monotonicMilliseconds())};
    std::vector<double> delays =
        it->second.motionToFrame.recentMs(lmv_platform::monotonicMicroseconds());
    health.motionToFrameCount = static_cast<uint32_t>(delays.size());
    health.motionToFrameP50Ms = percentileOfSorted(delays, 50);
    health.motionToFrameP95Ms = percentileOfSorted(delays, 95);
    return health;
}

// Matches by socket number. When the client has already left, nothing matches and the call changes
// nothing.
void MJPEGServer::setClientAllowed(int fd, bool allowed) {
    std::lock_guard guard(impl->clientsLock);
    for (ClientInfo& c : impl->clients) {
        if (c.fd != fd) continue;
        c.allowed = allowed;
        return;
    }
}

bool MJPEGServer::anyClientAllowed() const {
    std::lock_guard guard(impl->clientsLock);
    return std::any_of(impl->clients.begin(), impl->clients.end(),
                       [](const ClientInfo& c) { return c.allowed; });
}

// Empties the list before retiring the sockets, all under one lock, so no other holder of
// clientsLock sees a client whose socket is already shut down.
void MJPEGServer::closeAllClients() {
    std::lock_guard guard(impl->clientsLock);
    std::vector<ClientInfo> closing;
    closing.swap(impl->clients);
    for (const ClientInfo& c : closing) impl->retireSocketLocked(c.fd);
}

bool MJPEGServer::hasCameraSample() const {
    return impl->cameraPending.load();
}

// Clears the flag but keeps the values, so a take with nothing pending returns the last sample
// again; check hasCameraSample first.
CameraSample MJPEGServer::takeCameraSample() {
    std::lock_guard guard(impl->cameraLock);
    impl->cameraPending = false;
    return impl->cameraValues;
}

void MJPEGServer::setTimelineState(const TimelineState& state) {
    std::lock_guard guard(impl->timelineLock);
    impl->timeline = state;
}

// An open stream alone means phones are present, whatever the age of the last request. With the
// last request at 10000 ms, 12999 is not yet quiet and 13000 is. A stored 0 means no request in
// this run, which is why the worker loop stores at least 1.
bool MJPEGServer::phonesQuiet() const {
    if (clientCount() > 0) return false;
    uint64_t last = impl->lastRequestMs.load(), now = lmv_platform::monotonicMilliseconds();
    // A clock set back (tests) counts the last request as recent.
    return last == 0 || (now > last && now - last >= kPhonesQuietAfterMs);
}

// From here on, waitForPublications blocks its callers until a resume, a stop or their own
// time-out.
void MJPEGServer::pausePublications() {
    std::lock_guard guard(impl->timelineLock);
    impl->publicationsPaused = true;
}

// Cheap to call when nothing is paused: it returns before waking anyone. Otherwise the flag
// changes under the lock, so a reader between its check and its sleep can't miss the wake-up, and
// the notify comes after the unlock so that woken readers don't block on it.
void MJPEGServer::resumePublications() {
    {
        std::lock_guard guard(impl->timelineLock);
        if (!impl->publicationsPaused) return;
        impl->publicationsPaused = false;
    }
    impl->publication.notify_all();
}

void MJPEGServer::Impl::waitForPublications(int milliseconds) {
    std::unique_lock guard(timelineLock);
    // The predicate also tests running, because stop must free the readers as well. The result of
    // the wait is dropped: a caller can't tell a time-out from a resume and reads the state as it
    // is.
    publication.wait_for(guard, std::chrono::milliseconds(milliseconds),
                         [this] { return !publicationsPaused || !running.load(); });
}

bool MJPEGServer::hasTimelineAction() const {
    return impl->actionPending.load();
}

// Like the camera sample, the action itself stays after the flag is cleared, so an unchecked
// second take would repeat it.
TimelineAction MJPEGServer::takeTimelineAction() {
    std::lock_guard guard(impl->actionLock);
    impl->actionPending = false;
    return impl->action;
}

bool MJPEGServer::hasRecordCommand() const {
    return impl->recordPending.load();
}

int32_t MJPEGServer::takeRecordCommand() {
    std::lock_guard guard(impl->recordLock);
    impl->recordPending = false;
    return impl->recordCommand;
}

void MJPEGServer::setCameraList(const std::vector<std::string>& names) {
    std::lock_guard guard(impl->cameraNamesLock);
    impl->cameraNames = names;
}

bool MJPEGServer::cameraListEmpty() const {
    std::lock_guard guard(impl->cameraNamesLock);
    return impl->cameraNames.empty();
}

bool MJPEGServer::hasRegistration() const {
    return impl->registrationPending.load();
}

// Hands out the oldest registration first, or a default one when the queue is empty.
Registration MJPEGServer::takeRegistration() {
    std::lock_guard guard(impl->registrationLock);
    Registration next;
    if (!impl->registrations.empty()) {
        next = impl->registrations.front();
        impl->registrations.pop_front();
    }
    // Recomputed under the lock rather than simply cleared: with three queued, one take leaves two
    // and the flag stays set, so the host comes back for the rest.
    impl->registrationPending = !impl->registrations.empty();
    return next;
}

void MJPEGServer::Impl::queueRegistrationLocked(const std::string& source,
                                                const std::string& deviceName,
                                                const std::string& cameraName) {
    Registration entry;
    copyText(entry.deviceName, deviceName);
    copyText(entry.cameraName, cameraName);
    copyText(entry.source, source);
    auto same = std::find_if(registrations.begin(), registrations.end(),
                             [&](const Registration& r) { return source == r.source; });
    // A phone that registers again before the host has taken its entry overwrites it in place: the
    // newest names win, and the phone keeps its turn in the queue.
    if (same != registrations.end()) {
        *same = entry;
    } else {
        // Making room before the push keeps the queue at 64 entries at most; the one given up is
        // the oldest.
        if (registrations.size() >= kMaxRegistrations) registrations.pop_front();
        registrations.push_back(entry);
    }
    registrationPending = true;
}

// Drops the stream clients whose address is not loopback and returns how many there were.
int MJPEGServer::closeRemoteClients() {
    std::lock_guard guard(impl->clientsLock);
    auto& clients = impl->clients;
    int closed = 0;
    for (auto it = clients.begin(); it != clients.end();) {
        if (isLoopbackPeer(it->ip)) {
            ++it;
            continue;
        }
        // Copied out first, since the erase destroys the entry the iterator points at.
        lmv_platform::SocketHandle socket = it->fd;
        it = clients.erase(it);
        impl->retireSocketLocked(socket);
        ++closed;
    }
    return closed;
}

int MJPEGServer::framesInFlightForTesting() const {
    std::lock_guard guard(impl->clientsLock);
    return impl->framesInFlight;
}

void MJPEGServer::setFrameWrittenHookForTesting(std::function<void()> hook) {
    impl->frameWrittenHook = std::move(hook);
}

// Counts work in progress, not threads: requests being read, queued or run, plus name lookups. The
// idle pool threads add nothing, so a server at rest gives 0. The lock is for liveLookups; the
// request count is atomic.
int MJPEGServer::liveWorkerCount() const {
    std::lock_guard guard(impl->lookupsLock);
    return impl->requestsInProgress.load() + impl->liveLookups;
}

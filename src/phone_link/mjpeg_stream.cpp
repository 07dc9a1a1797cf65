// Stream connections: setup on the accept thread, the client registry's arrivals and
// reverse name lookups, and frame fan-out from the host's main thread.
//
// There is no frame queue: a frame is written on the thread that hands it over, from a copy
// of the client list taken under clientsLock (never held while writing). All clients are
// written together, each as far as its socket takes bytes, within one kFrameWriteBoundMs for
// the whole frame; a client that has not taken its part by then is dropped. However many
// phones stall, a frame holds the host's thread at most that bound.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "phone_link/http_io.h"
#include "phone_link/server_state.h"
#include "phone_link/text_readers.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/threads.h"

using namespace lmv_platform;

namespace {

constexpr char kStreamHeader[] =
    "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n"
    "Cache-Control: no-cache, no-store, must-revalidate\r\nConnection: keep-alive\r\n"
    "Access-Control-Allow-Origin: *\r\n\r\n";
constexpr char kPartHeader[] = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: %zu\r\n\r\n";
// For a client that asked for it: the newest numbered motion datagram the frame shows.
constexpr char kNumberedPartHeader[] =
    "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: %zu\r\nX-Motion-Sequence: %u\r\n\r\n";
constexpr int kStreamSendBuffer = 65536;
constexpr int kFrameWriteBoundMs = 250;

const char* orAuto(const char* camera) {
    return camera[0] ? camera : "(auto)";
}

}  // namespace

// One multipart part as its three pieces (header, JPEG, line break), so the JPEG is sent
// from the caller's buffer instead of a per-frame copy.
class FramePart {
  public:
    FramePart(const uint8_t* jpeg, size_t size, const uint32_t* sequence = nullptr) {
        int headerSize =
            sequence ? std::snprintf(header_, sizeof header_, kNumberedPartHeader, size, *sequence)
                     : std::snprintf(header_, sizeof header_, kPartHeader, size);
        pieces_[0] = std::string_view(header_, static_cast<size_t>(headerSize));
        pieces_[1] = std::string_view(reinterpret_cast<const char*>(jpeg), size);
        pieces_[2] = "\r\n";
        for (std::string_view piece : pieces_) size_ += piece.size();
    }
    size_t size() const { return size_; }
    // What is left of the piece that holds byte `offset` (empty at the end).
    std::string_view from(size_t offset) const {
        for (std::string_view piece : pieces_) {
            if (offset < piece.size()) return piece.substr(offset);
            offset -= piece.size();
        }
        return {};
    }

  private:
    char header_[128];
    std::string_view pieces_[3];
    size_t size_ = 0;
};

namespace {

// Writes `part` to every socket together before the bound; the sockets that did not take
// all of it (stalled, closed or failed).
std::vector<SocketHandle> writeToAll(const std::vector<SocketHandle>& sockets,
                                     const FramePart& part) {
    uint64_t deadline = monotonicMilliseconds() + kFrameWriteBoundMs;
    std::vector<SocketHandle> failed;
    std::vector<SocketHandle> writing = sockets;
    std::vector<size_t> written(sockets.size(), 0);
    std::vector<SocketReadiness> waits;
    for (;;) {
        for (size_t i = 0; i < writing.size(); ++i) {
            if (writing[i] == kInvalidSocket) continue;
            while (written[i] < part.size()) {
                std::string_view rest = part.from(written[i]);
                long sent = sendBytesNow(writing[i], rest.data(), rest.size());
                if (sent > 0) {
                    written[i] += static_cast<size_t>(sent);
                    continue;
                }
                if (sent < 0 && isWouldBlockError(lastSocketError())) break;
                failed.push_back(writing[i]);
                writing[i] = kInvalidSocket;
                break;
            }
            if (writing[i] != kInvalidSocket && written[i] == part.size())
                writing[i] = kInvalidSocket;
        }
        waits.clear();
        for (SocketHandle socket : writing)
            if (socket != kInvalidSocket) waits.push_back({socket, false, true});
        if (waits.empty()) return failed;
        uint64_t now = monotonicMilliseconds();
        if (now >= deadline ||
            waitForSockets(waits.data(), waits.size(), static_cast<int>(deadline - now)) <= 0) {
            for (const SocketReadiness& w : waits) failed.push_back(w.socket);
            return failed;
        }
    }
}

}  // namespace

void MJPEGServer::Impl::setUpStream(SocketHandle socket, const std::string& request,
                                    const std::string& peer) {
    std::string line(firstLine(request));
    logLine("[LMV HTTP] Incoming: %s (stream)", line.c_str());
    setSendBufferSize(socket, kStreamSendBuffer);
    std::string device = queryParam(line, "deviceName");
    std::string camera = queryParam(line, "cameraName");
    logLine("[LMV] /stream parsed query: device=%s camera=%s", device.c_str(), camera.c_str());
    addClient(socket, peer, queryParam(line, "motionSequence") == "1");
    if (device.empty() && camera.empty()) return;

    std::lock_guard guard(clientsLock);
    auto client = std::find_if(clients.begin(), clients.end(),
                               [socket](const ClientInfo& c) { return c.fd == socket; });
    if (client != clients.end()) {
        if (!device.empty()) copyText(client->name, device);
        if (!camera.empty()) copyText(client->camera, camera);
        client->allowed = true;
        logLine("[LMV] /stream identity fd=%d device=\"%s\" camera=\"%s\" (auto-allowed)",
                client->fd, client->name, orAuto(client->camera));
    }
    if (!device.empty()) {
        std::lock_guard registrationGuard(registrationLock);  // clientsLock, then this
        queueRegistrationLocked(peer, device, camera);
    }
}

void MJPEGServer::Impl::addClient(SocketHandle socket, const std::string& peer,
                                  bool wantsMotionSequence) {
    if (!sendAll(socket, kStreamHeader, sizeof kStreamHeader - 1)) {
        closeSocket(socket);
        return;
    }
    ClientInfo client;
    client.fd = socket;
    copyText(client.ip, peer);
    client.wantsMotionSequence = wantsMotionSequence;
    {
        std::lock_guard guard(clientsLock);
        auto ghost = std::find_if(clients.begin(), clients.end(),
                                  [&](const ClientInfo& c) { return peer == c.ip; });
        if (ghost != clients.end()) {
            logLine("[LMV] Evicting ghost connection (fd=%d, ip=%s, name=%s)", ghost->fd, ghost->ip,
                    ghost->name);
            SocketHandle evicted = ghost->fd;
            clients.erase(ghost);
            retireSocketLocked(evicted);
        }
        auto pending = pendingRegisters.find(peer);
        if (pending != pendingRegisters.end()) {
            copyText(client.name, pending->second.deviceName);
            copyText(client.camera, pending->second.cameraName);
            client.allowed = true;
            pendingRegisters.erase(pending);
            logLine(
                "[LMV] Client connected (fd=%d, ip=%s, name=%s, camera=%s \xE2\x80\x94 from "
                "pending register, auto-allowed)",
                client.fd, client.ip, client.name, orAuto(client.camera));
        } else {
            logLine("[LMV] Client connected (fd=%d, ip=%s, total=%zu)", client.fd, client.ip,
                    clients.size());
        }
        clients.push_back(client);
    }
    startNameLookup(socket, peer);
}

void MJPEGServer::Impl::startNameLookup(int fd, const std::string& peer) {
    SocketAddress address;
    if (!parseIpv4(peer, &address) && !parseIpv6(peer, &address)) return;
    {
        std::lock_guard guard(lookupsLock);
        ++liveLookups;
    }
    auto self = shared_from_this();
    bool started = startDetachedThread([self, fd, address] {
        std::string name = hostNameOfAddress(address);
        const std::string suffix = ".local";
        if (name.size() > suffix.size() && name.ends_with(suffix))
            name.resize(name.size() - suffix.size());
        if (!name.empty()) {
            std::lock_guard guard(self->clientsLock);
            for (ClientInfo& c : self->clients) {
                if (c.fd != fd) continue;
                // A name from the query or a registration is never overwritten.
                if (c.name[0] == '\0') {
                    copyText(c.name, name);
                    logLine("[LMV] mDNS resolved fd=%d -> %s", fd, c.name);
                }
                break;
            }
        }
        std::lock_guard guard(self->lookupsLock);
        --self->liveLookups;
        self->lookupsChanged.notify_all();
    });
    if (!started) {
        std::lock_guard guard(lookupsLock);
        --liveLookups;
        lookupsChanged.notify_all();
    }
}

void MJPEGServer::Impl::retireSocketLocked(SocketHandle socket) {
    // Shut down at once, so the client sees its stream end and writes to it fail; the number
    // stays ours until no frame write can still be using it.
    shutdownSocket(socket);
    if (framesInFlight > 0)
        retiredSockets.push_back(socket);
    else
        closeSocket(socket);
}

void MJPEGServer::Impl::countFrameLocked(const std::vector<SocketHandle>& sockets,
                                         const std::vector<SocketHandle>& failed) {
    constexpr size_t kKeptAddresses = 64;
    uint64_t now = monotonicMilliseconds();
    for (const ClientInfo& c : clients) {
        if (std::find(sockets.begin(), sockets.end(), c.fd) == sockets.end()) continue;
        if (streamCounters.size() >= kKeptAddresses && !streamCounters.contains(c.ip))
            std::erase_if(streamCounters, [this](const auto& entry) {
                return std::none_of(clients.begin(), clients.end(),
                                    [&](const ClientInfo& k) { return entry.first == k.ip; });
            });
        StreamCounters& counters = streamCounters[c.ip];
        if (std::find(failed.begin(), failed.end(), c.fd) != failed.end())
            ++counters.dropped;
        else
            counters.sent.count(now);
    }
}

void MJPEGServer::Impl::timeMotionToFrameLocked(SocketHandle socket, uint64_t arrivalMicros,
                                                uint64_t writtenMicros) {
    for (ClientInfo& c : clients) {
        if (c.fd != socket) continue;
        auto counters = streamCounters.find(c.ip);
        if (counters != streamCounters.end())
            counters->second.motionToFrame.add(
                writtenMicros, writtenMicros > arrivalMicros ? writtenMicros - arrivalMicros : 0);
        return;
    }
}

std::vector<SocketHandle> MJPEGServer::Impl::writeFrame(const std::vector<SocketHandle>& sockets,
                                                        const FramePart& part,
                                                        const FrameMotion& motion) {
    std::vector<SocketHandle> failed = writeToAll(sockets, part);
    uint64_t writtenMicros = monotonicMicroseconds();
    if (frameWrittenHook) frameWrittenHook();
    std::lock_guard guard(clientsLock);
    countFrameLocked(sockets, failed);
    if (motion.firstShowing && motion.arrivalMicros != 0 && failed.empty() && sockets.size() == 1)
        timeMotionToFrameLocked(sockets[0], motion.arrivalMicros, writtenMicros);
    for (SocketHandle fd : failed) {
        // The registry may have replaced this client meanwhile; only a record that still
        // has this fd is removed.
        auto removed = std::find_if(clients.begin(), clients.end(),
                                    [fd](const ClientInfo& c) { return c.fd == fd; });
        if (removed == clients.end()) continue;
        // A phone that left (or stopped reading): one line, as for its arrival, naming the
        // record before it goes.
        logLine("[LMV] Client left (fd=%d, ip=%s, name=%s)", removed->fd, removed->ip,
                removed->name);
        clients.erase(removed);
        retireSocketLocked(fd);
    }
    if (--framesInFlight == 0) {
        for (SocketHandle socket : retiredSockets) closeSocket(socket);
        retiredSockets.clear();
    }
    return failed;
}

void MJPEGServer::pushFrame(const uint8_t* jpeg, size_t size) {
    if (!impl->running || size == 0) return;
    std::vector<SocketHandle> targets;
    {
        std::lock_guard guard(impl->clientsLock);
        for (const ClientInfo& c : impl->clients) targets.push_back(c.fd);
        ++impl->framesInFlight;
    }
    impl->writeFrame(targets, FramePart(jpeg, size), {});
}

bool MJPEGServer::sendFrameTo(int fd, const uint8_t* jpeg, size_t size, const FrameMotion& motion) {
    if (!impl->running || size == 0 || fd < 0) return false;
    bool numbered = false;
    {
        std::lock_guard guard(impl->clientsLock);
        auto client = std::find_if(impl->clients.begin(), impl->clients.end(),
                                   [fd](const ClientInfo& c) { return c.fd == fd; });
        if (client == impl->clients.end()) return false;
        numbered = client->wantsMotionSequence && motion.numbered;
        ++impl->framesInFlight;
    }
    FramePart part(jpeg, size, numbered ? &motion.sequence : nullptr);
    return impl->writeFrame({fd}, part, motion).empty();
}

// Stream connections: setup on the accept thread, the client registry's arrivals and
// reverse name lookups, and frame fan-out from the host's main thread.
//
// There is no frame queue: a frame is written on the thread that hands it over, from a copy
// of the client list taken under clientsLock (never held while writing). A client that
// cannot take a whole frame within kFrameWriteBoundMs is dropped, so a phone that stops
// reading costs the host's thread that much once.
#include <algorithm>
#include <cstdio>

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
constexpr int kStreamSendBuffer = 65536;
constexpr int kFrameWriteBoundMs = 250;

const char* orAuto(const char* camera) {
    return camera[0] ? camera : "(auto)";
}

// One part (header, JPEG, line break) within the write bound.
bool sendPart(SocketHandle socket, const char* header, size_t headerSize, const uint8_t* jpeg,
              size_t size) {
    uint64_t deadline = monotonicMilliseconds() + kFrameWriteBoundMs;
    return sendAllBefore(socket, header, headerSize, deadline) &&
           sendAllBefore(socket, jpeg, size, deadline) &&
           sendAllBefore(socket, "\r\n", 2, deadline);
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
    addClient(socket, peer);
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
        copyText(registration.deviceName, device);
        copyText(registration.cameraName, camera);
        registrationPending = true;
    }
}

void MJPEGServer::Impl::addClient(SocketHandle socket, const std::string& peer) {
    if (!sendAll(socket, kStreamHeader, sizeof kStreamHeader - 1)) {
        closeSocket(socket);
        return;
    }
    ClientInfo client;
    client.fd = socket;
    copyText(client.ip, peer);
    {
        std::lock_guard guard(clientsLock);
        auto ghost = std::find_if(clients.begin(), clients.end(),
                                  [&](const ClientInfo& c) { return peer == c.ip; });
        if (ghost != clients.end()) {
            logLine("[LMV] Evicting ghost connection (fd=%d, ip=%s, name=%s)", ghost->fd, ghost->ip,
                    ghost->name);
            closeSocket(ghost->fd);
            clients.erase(ghost);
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
        std::lock_guard guard(workersLock);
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
        std::lock_guard guard(self->workersLock);
        --self->liveLookups;
        self->workersChanged.notify_all();
    });
    if (!started) {
        std::lock_guard guard(workersLock);
        --liveLookups;
        workersChanged.notify_all();
    }
}

void MJPEGServer::pushFrame(const uint8_t* jpeg, size_t size) {
    if (!impl->running || size == 0) return;
    char header[128];
    int headerSize = std::snprintf(header, sizeof header, kPartHeader, size);
    std::vector<ClientInfo> targets = snapshotClients();
    std::vector<int> failed;
    for (const ClientInfo& client : targets)
        if (!sendPart(client.fd, header, static_cast<size_t>(headerSize), jpeg, size))
            failed.push_back(client.fd);
    if (failed.empty()) return;
    std::lock_guard guard(impl->clientsLock);
    for (int fd : failed) {
        // The registry may have replaced this client meanwhile; only a record that still
        // has this fd is removed, and its socket closed once.
        auto& clients = impl->clients;
        auto removed = std::remove_if(clients.begin(), clients.end(),
                                      [fd](const ClientInfo& c) { return c.fd == fd; });
        if (removed == clients.end()) continue;
        closeSocket(fd);
        clients.erase(removed, clients.end());
    }
}

bool MJPEGServer::sendFrameTo(int fd, const uint8_t* jpeg, size_t size) {
    if (!impl->running || size == 0 || fd < 0) return false;
    char header[128];
    int headerSize = std::snprintf(header, sizeof header, kPartHeader, size);
    {
        std::lock_guard guard(impl->clientsLock);
        if (std::none_of(impl->clients.begin(), impl->clients.end(),
                         [fd](const ClientInfo& c) { return c.fd == fd; }))
            return false;
    }
    if (sendPart(fd, header, static_cast<size_t>(headerSize), jpeg, size)) return true;
    removeClient(fd);
    return false;
}

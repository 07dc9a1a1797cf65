/*
 * Runs the responder's life cycle and its packet path. start opens, binds and joins the socket,
 * then launches receiveLoop, which on each pass sends the announcements that are due and waits for
 * one datagram to hand to handlePacket. Announcements and answers share one route: buildResponse
 * makes the message for one address and sendFrom sends it, through network.send when that is set.
 * stop undoes start in a fixed order: goodbye, wake, join, close.
 */
#include "discovery/mdns_responder.h"

#include <chrono>

#include "discovery/lan_addresses.h"

using namespace lmv_platform;

namespace lmv_mdns {

namespace {

// Announcements after start, in milliseconds.
constexpr int kAnnounceScheduleMs[] = {0, 250, 900, 2000};
// Also bounds how late an announcement can be, since the schedule is checked once per receive: on
// a silent network the one due at 250 ms leaves at about 500 ms.
constexpr int kReceiveTimeoutMs = 500;
constexpr size_t kReceiveBufferBytes = 9000;
constexpr size_t kMaxLoggedQueriers = 32;
constexpr int kMulticastTtl = 255;

SocketAddress groupAddress() {
    SocketAddress group;
    parseIpv4(kMdnsGroup, &group, kMdnsPort);
    return group;
}

std::string ipv4Text(const SocketAddress& address) {
    unsigned char bytes[4];
    return ipv4Bytes(address, bytes) ? formatIpv4(bytes) : std::string();
}

void put16(Bytes& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}

}  // namespace

// Compares only the network bits: under a 24-bit mask the last byte drops out, so hosts ending in
// 5 and 20 match. Text that does not parse as IPv4 counts as not local.
bool isOnLocalSubnet(const std::string& address) {
    SocketAddress parsed;
    unsigned char bytes[4];
    if (!parseIpv4(address, &parsed) || !ipv4Bytes(parsed, bytes)) return false;
    // The cast keeps the top byte's shift unsigned; 192 << 24 does not fit a signed int.
    uint32_t value =
        static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    for (const InterfaceAddress& i : ipv4InterfaceAddresses())
        if ((value & i.netmask) == (i.address & i.netmask)) return true;
    return false;
}

NetworkView systemNetworkView() {
    return {lanAddresses, localAddressToward, isOnLocalSubnet, nullptr};
}

// names is built from the members, through this->, because the parameters of the same name have
// already been moved from.
Responder::Responder(std::string instanceName, std::string hostLabel, uint16_t port, LogFn log,
                     NetworkView network)
    : instanceName(std::move(instanceName)),
      hostLabel(std::move(hostLabel)),
      port(port),
      log(log),
      txt{{"app", "aftereffects"}},
      network(std::move(network)),
      names(serviceNames(this->instanceName, this->hostLabel)) {}

Responder::~Responder() {
    // Destroying a running responder would leave its thread on a dead object.
    stop();
}

bool Responder::socketOpen() const {
    return open.load();
}

void Responder::readAddresses() {
    addresses = network.lanAddresses();
}

bool Responder::start() {
    readAddresses();
    socket = openSocket(AddressFamily::IPv4, SocketType::Datagram);
    if (socket == kInvalidSocket) return false;
    // Must precede the bind to have effect; it lets the port be shared with another mDNS service
    // on this computer.
    setReuseAddress(socket, true);
    if (!bindSocket(socket, ipv4AnyAddress(kMdnsPort))) {
        // Read before logging and closing, which could overwrite the last error.
        int error = lastSocketError();
        if (log) log("[LMV mDNS] bind 5353 failed (%d)", error);
        closeSocket(socket);
        socket = kInvalidSocket;
        return false;
    }
    bool joined = false;
    // The join stands left of || so that it runs for every address; the other way round, the first
    // success would skip the rest.
    for (const std::string& address : addresses)
        joined = joinMulticastGroup(socket, kMdnsGroup, address) || joined;
    if (!joined) joinMulticastGroup(socket, kMdnsGroup, "0.0.0.0");
    setMulticastTtl(socket, kMulticastTtl);
    setMulticastLoop(socket, true);
    setReceiveTimeout(socket, kReceiveTimeoutMs);
    // Both flags are set before the thread exists: receiveLoop ends when running is false, and
    // announce sends nothing on a socket not marked open.
    open = true;
    running = true;
    try {
        thread = std::thread([this] { receiveLoop(); });
    } catch (const std::system_error&) {
        running = false;
        open = false;
        closeSocket(socket);
        socket = kInvalidSocket;
        return false;
    }
    if (log) {
        std::string joinedAddresses;
        for (const std::string& address : addresses)
            joinedAddresses += (joinedAddresses.empty() ? "" : ", ") + address;
        if (joinedAddresses.empty()) joinedAddresses = "(no LAN address)";
        log("[LMV mDNS] advertising %s._lumivane._tcp.local on %s:%d", instanceName.c_str(),
            joinedAddresses.c_str(), static_cast<int>(port));
    }
    return true;
}

void Responder::stop() {
    // The exchange lets one caller through, so a repeated stop, or the destructor after stop or a
    // failed start, does nothing.
    if (!running.exchange(false)) return;
    // Sent while open is still true, as announce would otherwise return early.
    announce(true);
    // Wakes the receive wait at once instead of after its time-out.
    shutdownSocket(socket);
    if (thread.joinable()) thread.join();
    open = false;
    closeSocket(socket);
    socket = kInvalidSocket;
}

void Responder::setTxtRecords(std::map<std::string, std::string> records) {
    {
        // The scope releases lock before announce, whose buildResponse takes the same
        // non-recursive mutex and would deadlock.
        std::lock_guard guard(lock);
        txt = std::move(records);
    }
    if (socketOpen()) announce(false);
}

Bytes Responder::buildResponse(const std::string& address, bool goodbye) const {
    std::map<std::string, std::string> records;
    {
        std::lock_guard guard(lock);
        records = txt;
    }
    return lmv_mdns::buildResponse(names, port, records, address, goodbye);
}

// Sends one message per address, each carrying that interface's own address. With network.send set
// it works without a socket.
void Responder::announce(bool goodbye) {
    if (!socketOpen() && !network.send) return;
    for (const std::string& address : addresses)
        sendFrom(address, buildResponse(address, goodbye), groupAddress());
}

void Responder::sendFrom(const std::string& interfaceAddress, const Bytes& message,
                         const SocketAddress& to) {
    if (network.send) {
        network.send(message, to, interfaceAddress);
        return;
    }
    std::lock_guard guard(sendLock);
    if (!interfaceAddress.empty()) setMulticastInterface(socket, interfaceAddress);
    sendDatagram(socket, message.data(), message.size(), to);
}

void Responder::handlePacket(const uint8_t* data, size_t size, const SocketAddress& source) {
    MdnsQueryMatch query = parseMdnsQuery(data, size, names);
    if (!query.matched) return;
    std::string querier = ipv4Text(source);
    if (querier.empty() || !network.isOnLocalSubnet(querier)) return;
    // The answer should carry the address the querier can reach. A route that is not among the
    // advertised addresses is replaced by the first of them.
    std::string route = network.localAddressToward(querier);
    bool routeIsOurs =
        !route.empty() && std::find(addresses.begin(), addresses.end(), route) != addresses.end();
    if (!routeIsOurs && addresses.empty()) return;
    std::string answerAddress = routeIsOurs ? route : addresses.front();
    Bytes response = buildResponse(answerAddress, false);

    // The 12 bytes are the DNS header, with the question count at offset 4. If the questions end
    // at byte 40, the reply is 12 header bytes, 28 question bytes, then the response's records.
    if (source.port() != kMdnsPort) {
        // Legacy unicast (RFC 6762 section 6.7): the query's ID and questions, then ours.
        Bytes reply(response.begin(), response.begin() + 12);
        reply[0] = data[0];
        reply[1] = data[1];
        put16(reply, 4, query.questionCount);
        reply.insert(reply.end(), data + 12, data + query.questionsEnd);
        reply.insert(reply.end(), response.begin() + 12, response.end());
        sendFrom("", reply, source);
        return;
    }
    if (routeIsOurs)
        sendFrom(answerAddress, response, groupAddress());
    else
        announce(false);
    // The querier also gets a direct copy after the multicast, whichever kind of answer it asked
    // for.
    sendFrom("", response, source);
    // The insert comes last, so the set stops growing at the cap and each querier is logged once.
    if (log && loggedQueriers.size() < kMaxLoggedQueriers && loggedQueriers.insert(querier).second)
        log("[LMV mDNS] answered %s query from %s via %s", query.unicastRequested ? "QU" : "QM",
            querier.c_str(), answerAddress.c_str());
}

void Responder::receiveLoop() {
    auto begin = std::chrono::steady_clock::now();
    size_t announced = 0;
    std::vector<uint8_t> buffer(kReceiveBufferBytes);
    while (running) {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - begin)
                           .count();
        // A loop, so that announcements that fell due during one long wait all go out.
        while (announced < std::size(kAnnounceScheduleMs) &&
               elapsed >= kAnnounceScheduleMs[announced]) {
            ++announced;
            announce(false);
        }
        SocketAddress from;
        long n = receiveDatagram(socket, buffer.data(), buffer.size(), &from, nullptr);
        // A time-out or error yields no data; continuing rechecks running and the schedule.
        if (n <= 0 || !running) continue;
        handlePacket(buffer.data(), static_cast<size_t>(n), from);
    }
}

}  // namespace lmv_mdns

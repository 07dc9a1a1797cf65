#include "phone_link/motion_receiver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "pairing/security_store.h"
#include "phone_link/http_io.h"
#include "phone_link/motion_trailer.h"
#include "phone_link/network_arrivals.h"
#include "platform/clock.h"
#include "platform/log.h"

using namespace lmv_platform;

namespace {

// Larger datagrams are not ours: they are dropped whole, never cut and read.
constexpr size_t kReceiveBufferBytes = 256;
// Lets the loop notice a stop even if the wake-up by shutdown were missed.
constexpr int kReceiveTimeoutMs = 500;
// After an unexpected receive error, wait this long before trying again, so a persistent
// fault does not spin a core.
constexpr int kErrorRetryMs = 100;

float littleEndianFloat(const unsigned char* bytes) {
    uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                    static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

MotionReceiver::~MotionReceiver() {
    stop();
}

uint16_t MotionReceiver::start(uint16_t port) {
    if (running) return port_;
    if (!acquireWinsock()) {
        logMotionLine("[LMV] MotionReceiver WSAStartup failed");
        return 0;
    }
    SocketHandle s = openDualStackSocket(SocketType::Datagram, port);
    if (s == kInvalidSocket) {
        releaseWinsock();
        return 0;
    }
    setReceiveTimeout(s, kReceiveTimeoutMs);
    SocketAddress bound;
    port_ = localAddressOf(s, &bound) ? bound.port() : 0;
    socket = s;
    running = true;
    logMotionLine("[LMV] MotionReceiver listening on UDP port %d", static_cast<int>(port_));
    try {
        thread = std::thread([this] { receiveLoop(); });
    } catch (const std::system_error&) {
        running = false;
        closeSocket(socket);
        socket = kInvalidSocket;
        releaseWinsock();
        logMotionLine("[LMV Motion] no receive thread; motion is off");
        return 0;
    }
    return port_;
}

void MotionReceiver::stop() {
    if (!running) return;
    running = false;
    // Shutting the socket down wakes the blocked receive; it is closed once the thread is
    // gone, so the thread never receives on a reused socket number.
    shutdownSocket(socket);
    if (thread.joinable()) thread.join();
    closeSocket(socket);
    socket = kInvalidSocket;
    releaseWinsock();
}

void MotionReceiver::latestValues(float out[6]) const {
    for (size_t i = 0; i < values.size(); ++i) out[i] = values[i].load();
}

bool MotionReceiver::takeSourceSample(const std::string& source, MotionSample* out) {
    std::lock_guard guard(sourcesLock);
    auto it = sources.find(source);
    if (it == sources.end()) return false;
    *out = it->second;
    it->second.updated = false;
    it->second.reset = false;
    return true;
}

void MotionReceiver::keepHistory(bool on) {
    std::lock_guard guard(sourcesLock);
    keepingHistory = on;
    histories.clear();
}

std::vector<TimedMotion> MotionReceiver::takeSourceHistory(const std::string& source) {
    std::lock_guard guard(sourcesLock);
    auto it = histories.find(source);
    if (it == histories.end()) return {};
    std::vector<TimedMotion> samples(it->second.begin(), it->second.end());
    histories.erase(it);
    return samples;
}

std::vector<std::string> MotionReceiver::sourceAddresses() {
    std::lock_guard guard(sourcesLock);
    std::vector<std::string> addresses;
    for (const auto& [address, sample] : sources) addresses.push_back(address);
    return addresses;
}

MotionHealth MotionReceiver::sourceHealth(const std::string& source, uint64_t nowMs) {
    std::lock_guard guard(ratesLock);
    auto it = sourceRates.find(source);
    if (it == sourceRates.end()) return {};
    const RateMeter& rate = it->second.samples;
    return {rate.total(), rate.perSecond(nowMs), rate.lastMs(),
            it->second.link.figures(lmv_platform::monotonicMicroseconds())};
}

void MotionReceiver::receiveLoop() {
    unsigned char buffer[kReceiveBufferBytes];
    bool errorLogged = false;
    while (running) {
        SocketAddress from;
        bool truncated = false;
        long n = receiveDatagram(socket, buffer, sizeof buffer, &from, &truncated);
        if (n < 0) {
            int error = lastSocketError();
            if (!running) break;
            if (isInterruptedError(error) || isConnectionResetError(error) ||
                isWouldBlockError(error))
                continue;
            // Unexpected: keep receiving (one bad moment must not silence every phone), but
            // say so once and do not spin.
            if (!errorLogged) {
                logMotionLine("[LMV Motion] receive failed (%d: %s); retrying", error,
                              socketErrorText(error).c_str());
                errorLogged = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kErrorRetryMs));
            continue;
        }
        errorLogged = false;
        if (truncated || static_cast<size_t>(n) < kMotionDatagramBytes) continue;
        handleDatagram(buffer, static_cast<size_t>(n), from);
    }
}

void MotionReceiver::handleDatagram(const unsigned char* data, size_t size,
                                    const SocketAddress& from) {
    // Counted once handled, whatever became of it: a reader that sees the count reach N knows
    // the N-th datagram's values and flags are in place (and the accepted count with them).
    struct CountWhenDone {
        std::atomic<uint64_t>& count;
        ~CountWhenDone() { ++count; }
    } counted{packetCount_};
    uint8_t type = data[0];
    std::array<float, 6> received;
    for (size_t i = 0; i < received.size(); ++i) received[i] = littleEndianFloat(data + 1 + 4 * i);
    // NaN, infinity or a value no phone sends would be written into camera layers and
    // keyframes as they are.
    if (!std::all_of(received.begin(), received.end(), [](float v) {
            return std::isfinite(v) && std::fabs(v) <= kLargestMotionValue;
        }))
        return;
    std::string source = peerAddressText(from);
    SecurityStore& store = SecurityStore::instance();
    if (!store.isAddressTrusted(source)) {
        networkArrivals().note(ArrivalKind::Datagram, source,
                               store.wasForgotten(source) ? Refusal::Forgotten : Refusal::NotPaired,
                               lmv_platform::monotonicMilliseconds());
        return;
    }
    networkArrivals().note(ArrivalKind::Datagram, source, Refusal::None,
                           lmv_platform::monotonicMilliseconds());
    ++acceptedCount_;
    if (type != kMotionValues && type != kMotionReset) return;
    // The moment a real-time take keys this sample by.
    uint64_t arrivalMs = lmv_platform::monotonicMilliseconds();
    uint64_t arrivalMicros = lmv_platform::monotonicMicroseconds();
    MotionTrailer trailer;
    bool numbered = readMotionTrailer(data, size, &trailer);
    bool isReset = type == kMotionReset;
    for (size_t i = 0; i < values.size(); ++i) values[i] = isReset ? 0.0f : received[i];
    updated = true;
    {
        // The rates have a lock of their own: the page reads them without waiting on the
        // samples the pass takes.
        std::lock_guard guard(ratesLock);
        SourceRates& rates = sourceRates[source];
        rates.samples.count(arrivalMs);
        if (numbered) rates.link.arrived(trailer.sequence, trailer.sendMicros, arrivalMicros);
    }
    std::lock_guard guard(sourcesLock);
    MotionSample& sample = sources[source];
    sample.values = isReset ? std::array<float, 6>{} : received;
    sample.updated = true;
    if (isReset) sample.reset = true;
    sample.arrivalMicros = arrivalMicros;
    sample.numbered = numbered;
    sample.sequence = numbered ? trailer.sequence : 0;
    if (keepingHistory) {
        auto& history = histories[source];
        if (history.size() >= kMotionHistorySamples) history.pop_front();
        history.push_back({arrivalMs, sample.values});
    }
}

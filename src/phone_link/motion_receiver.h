// The phones' high-rate motion over UDP: six values (pitch, pan, roll in degrees; x, y, z
// offsets in composition pixels) or a reset, from loopback or paired addresses only.
//
// Threads: one receive thread writes everything; the host's main thread starts, stops and
// reads. The last values of any source are atomics (a reader may see two datagrams' values
// mixed for one read); per-source samples live under sourcesLock. The trust test takes the
// security store's lock, and releases it before sourcesLock is taken: never both at once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "phone_link/link_quality.h"
#include "phone_link/rate_meter.h"
#include "platform/net.h"

// How a source's motion arrives, for the tools' health view.
struct MotionHealth {
    uint64_t samples = 0;
    double samplesPerSecond = 0.0;
    uint64_t lastArrivalMs = 0;  // the monotonic clock; 0 before any
    LinkFigures link;            // from numbered datagrams; unmeasured without them
};

struct MotionSample {
    std::array<float, 6> values{};
    bool updated = false;
    bool reset = false;
    // The newest accepted datagram: when it arrived (monotonic microseconds) and, when the
    // phone numbers its datagrams, its number.
    uint64_t arrivalMicros = 0;
    uint32_t sequence = 0;
    bool numbered = false;
};

// An accepted sample with the moment it arrived (the monotonic clock, in milliseconds).
struct TimedMotion {
    uint64_t arrivalMs = 0;
    std::array<float, 6> values{};
};

// The most samples a source's history holds: over two minutes of a phone at 60 Hz, so a
// take survives a render or a dialog that holds the host's main thread that long.
inline constexpr size_t kMotionHistorySamples = 8192;

// Datagram layout: type byte, then six little-endian 32-bit floats (unaligned).
inline constexpr size_t kMotionDatagramBytes = 25;
inline constexpr uint8_t kMotionValues = 1;
inline constexpr uint8_t kMotionReset = 2;
// The largest magnitude a motion value may have. A phone's angles are within a few turns and
// its moves within a room's pixels; a million is far beyond either, and a take keyed with a
// larger value (1e30, say) would make every angle after it lose its precision.
inline constexpr float kLargestMotionValue = 1e6f;

class MotionReceiver {
  public:
    MotionReceiver() = default;
    ~MotionReceiver();
    MotionReceiver(const MotionReceiver&) = delete;
    MotionReceiver& operator=(const MotionReceiver&) = delete;

    // The bound port (0 asks for any), or 0 on failure; while running, the current port.
    uint16_t start(uint16_t port);
    void stop();

    bool isRunning() const { return running.load(); }
    uint16_t port() const { return port_; }
    // Datagrams of 25 bytes or more received, trusted or not.
    uint64_t packetCount() const { return packetCount_.load(); }
    // Of those, the ones from trusted sources (shows unpaired phones being turned away).
    uint64_t acceptedCount() const { return acceptedCount_.load(); }

    void latestValues(float out[6]) const;
    bool takeUpdated() { return updated.exchange(false); }
    // Copies the source's sample, then clears its flags; false for an unknown source.
    bool takeSourceSample(const std::string& source, MotionSample* out);
    // While on, every accepted sample of every source is kept with its arrival time (up to
    // kMotionHistorySamples each, the oldest dropped), for a take that keys each frame it
    // missed. Turning it on or off forgets what was kept.
    void keepHistory(bool on);
    // The source's kept samples in arrival order, handed over (the history is then empty).
    std::vector<TimedMotion> takeSourceHistory(const std::string& source);
    // The addresses that have sent accepted motion (for diagnostics and tools).
    std::vector<std::string> sourceAddresses();
    // The source's accepted samples and their rate at `nowMs`; all zero for an unknown one.
    MotionHealth sourceHealth(const std::string& source, uint64_t nowMs);

  private:
    void receiveLoop();
    void handleDatagram(const unsigned char* data, size_t size,
                        const lmv_platform::SocketAddress& from);

    lmv_platform::SocketHandle socket = lmv_platform::kInvalidSocket;
    uint16_t port_ = 0;
    std::atomic<bool> running{false};
    std::thread thread;
    std::array<std::atomic<float>, 6> values{};
    std::atomic<bool> updated{false};
    std::atomic<uint64_t> packetCount_{0};
    std::atomic<uint64_t> acceptedCount_{0};
    std::map<std::string, MotionSample> sources;
    bool keepingHistory = false;                               // sourcesLock
    std::map<std::string, std::deque<TimedMotion>> histories;  // sourcesLock
    std::mutex sourcesLock;
    // Locks are never nested.
    struct SourceRates {
        RateMeter samples;
        LinkQuality link;
    };
    std::map<std::string, SourceRates> sourceRates;  // ratesLock
    std::mutex ratesLock;
};

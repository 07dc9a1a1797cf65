// How one phone's numbered motion datagrams arrive: loss, reordering, jitter and the delay
// above the best seen, over the last few seconds. Fed by the motion receiver's thread with
// each datagram that carries a trailer, read by the page; the caller holds the lock.
#pragma once

#include <cstdint>
#include <deque>

struct LinkFigures {
    bool measured = false;  // false: no numbered datagram in the window ("no data")
    uint32_t received = 0;  // numbered datagrams in the window
    uint32_t lost = 0;
    uint32_t reordered = 0;
    double lossPercent = 0.0;
    // RTP's interarrival jitter estimate (RFC 3550, 6.4.1), averaged over the window: the
    // estimate alone swings by a millisecond or two from one datagram to the next.
    double jitterMs = 0.0;
    double delayAboveBestMs = 0.0;  // mean over the window
};

class LinkQuality {
  public:
    static constexpr uint64_t kWindowMicros = 10'000'000;

    // A numbered datagram: its sequence, the phone's send time and our arrival time (each
    // clock in microseconds, the two unrelated).
    void arrived(uint32_t sequence, uint64_t sendMicros, uint64_t arrivalMicros);
    LinkFigures figures(uint64_t nowMicros) const;

  private:
    struct Arrival {
        uint64_t arrivalMicros;
        int64_t sequence;  // unwrapped
        int64_t transitMicros;
        double jitterMicros;  // the estimate after this arrival
        bool late;            // came after a higher sequence
    };
    void forgetBefore(uint64_t nowMicros);

    std::deque<Arrival> window_;
    int64_t highest_ = -1;
    uint32_t lastWire_ = 0;
    int64_t lastUnwrapped_ = 0;
    int64_t lastTransit_ = 0;
    double jitterMicros_ = 0.0;
};

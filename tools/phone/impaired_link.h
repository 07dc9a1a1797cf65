// A bad network on purpose, on the phone's side of its motion datagrams: some dropped, each
// held back a while, some sent after the one that follows them. The amounts are exact over a
// run (every n-th datagram, not a coin per datagram), so what a receiver measures can be
// checked against what was injected; only the delays are random, from a seeded generator.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

struct Impairment {
    double dropPercent = 0;     // of the datagrams, evenly spread
    double delayMs = 0;         // added to every datagram
    double jitterMs = 0;        // each gets 0 to 3x this more, uniformly: next to each other
                                // two differ by this on average, what RTP's jitter measures
    double reorderPercent = 0;  // of the datagrams, each sent just after its successor
    uint32_t seed = 1;
    bool any() const {
        return dropPercent > 0 || delayMs > 0 || jitterMs > 0 || reorderPercent > 0;
    }
};

class ImpairedLink {
  public:
    using Send = std::function<void(const std::string& datagram)>;
    ImpairedLink(const Impairment& impairment, Send send);
    ~ImpairedLink();  // sends what is still held, at its time
    ImpairedLink(const ImpairedLink&) = delete;
    ImpairedLink& operator=(const ImpairedLink&) = delete;

    // Hands a datagram to the link; false when the link dropped it.
    bool offer(const std::string& datagram);

  private:
    // True every time `fraction` has accumulated a whole one: n percent of the calls, evenly.
    static bool due(double percent, double* carried);
    void deliverLoop();
    void schedule(uint64_t atMicros, const std::string& datagram);

    Impairment impairment_;
    Send send_;
    std::mt19937 random_;
    double dropCarried_ = 0, reorderCarried_ = 0;
    std::optional<std::string> heldBack_;  // waits for its successor

    std::mutex lock_;
    std::condition_variable changed_;
    std::multimap<uint64_t, std::string> queue_;  // by due time; lock_
    bool closing_ = false;                        // lock_
    std::thread deliverer_;
};

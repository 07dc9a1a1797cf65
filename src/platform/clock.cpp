/*
 * Answers time queries from the system clocks until a test override is switched on; three of the
 * four readers then return shared atomic values instead. The override stores both values before
 * raising the flag with release order, and readers load the flag with acquire order, so a thread
 * that sees the flag also sees those values. Advancing changes only the stored values, so it shows
 * only while an override is active.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace lmv_platform {

namespace {

std::atomic<bool> overridden{false};
std::atomic<double> fakeWall{0.0};
std::atomic<uint64_t> fakeTick{0};

}  // namespace

double wallClockSeconds() {
    if (overridden.load(std::memory_order_acquire)) return fakeWall.load();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

uint64_t wallClockNanoseconds() {
    if (overridden.load(std::memory_order_acquire))
        return static_cast<uint64_t>(fakeWall.load() * 1e9);
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

uint64_t monotonicMilliseconds() {
    if (overridden.load(std::memory_order_acquire)) return fakeTick.load();
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t monotonicMicroseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void overrideClockForTesting(double wallSeconds, uint64_t monotonicMs) {
    fakeWall.store(wallSeconds);
    fakeTick.store(monotonicMs);
    overridden.store(true, std::memory_order_release);
}

void advanceClockForTesting(double seconds) {
    // A failed exchange reloads wall with the current value, so the sum is recomputed and
    // concurrent advances are not lost.
    double wall = fakeWall.load();
    while (!fakeWall.compare_exchange_weak(wall, wall + seconds)) {
    }
    // Rounded, not cut: 0.029 s is 28.999... ms in binary and must move the clock 29 ms.
    fakeTick.fetch_add(static_cast<uint64_t>(std::llround(seconds * 1000.0)));
}

void restoreRealClock() {
    overridden.store(false, std::memory_order_release);
}

}  // namespace lmv_platform

// Wall-clock and monotonic time, replaceable in tests.
//
// The pairing limits count 30 and 60 seconds; tests move a replacement clock instead of
// sleeping. The replacement is process-wide and atomic, so threads under test see it too.
#pragma once

#include <cstdint>

namespace lmv_platform {

// Seconds since 1970 (UTC).
double wallClockSeconds();
// The wall clock in nanoseconds since 1970.
uint64_t wallClockNanoseconds();
// Milliseconds from an arbitrary start; never goes backwards.
uint64_t monotonicMilliseconds();
// The same clock in microseconds (not replaced in tests). Every process on this machine
// reads the same monotonic clock, so tools can time frames across processes.
uint64_t monotonicMicroseconds();

void overrideClockForTesting(double wallSeconds, uint64_t monotonicMs);
// Moves both clocks of the replacement forward.
void advanceClockForTesting(double seconds);
void restoreRealClock();

}  // namespace lmv_platform

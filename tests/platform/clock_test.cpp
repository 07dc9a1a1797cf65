/*
 * Checks that the test clock replaces both time sources and moves them together, and that the real
 * monotonic clock keeps its order.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, TheReplacementMovesOnlyWhenTold) {
    lmv_platform::overrideClockForTesting(1000.0, 5000);
    EXPECT_EQ(lmv_platform::wallClockSeconds(), 1000.0);
    EXPECT_EQ(lmv_platform::monotonicMilliseconds(), 5000u);
    // One step moves both clocks: 2.5 seconds is 2500 ms, so 5000 becomes 7500.
    lmv_platform::advanceClockForTesting(2.5);
    EXPECT_EQ(lmv_platform::wallClockSeconds(), 1002.5);
    EXPECT_EQ(lmv_platform::monotonicMilliseconds(), 7500u);
    lmv_platform::restoreRealClock();
    EXPECT_GT(lmv_platform::wallClockSeconds(), 1.6e9) << "back on the real clock";
}

TEST(Clock, TheRealMonotonicClockNeverGoesBack) {
    uint64_t previous = lmv_platform::monotonicMilliseconds();
    for (int i = 0; i < 1000; ++i) {
        uint64_t now = lmv_platform::monotonicMilliseconds();
        // Equal readings are normal, since many calls fit in one millisecond.
        EXPECT_GE(now, previous);
        previous = now;
    }
}

}  // namespace

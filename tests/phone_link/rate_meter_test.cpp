// The health view's rates: what a phone's stream or motion looks like while it runs, after
// it stops, and before it starts.
#include "phone_link/rate_meter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RateCase {
    const char* what;
    std::vector<uint64_t> events;  // monotonic milliseconds
    uint64_t readAtMs;
    double perSecond;
};

TEST(RateMeter, RatesFollowTheLastWholeSecondAndFallWhenEventsStop) {
    std::vector<uint64_t> steady;  // 30 per second for three seconds
    for (uint64_t t = 1000; t <= 4000; t += 1000 / 30) steady.push_back(t);
    const RateCase cases[] = {
        {"nothing yet", {}, 5000, 0.0},
        {"one event, window still open", {1000}, 1500, 0.0},
        {"steady, read just after", steady, 4010, 30.0},
        {"steady, then a pause under two seconds", steady, 4500, 30.0},
        {"steady, then silence", steady, 14000, 0.0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.what);
        RateMeter meter;
        for (uint64_t t : c.events) meter.count(t);
        EXPECT_NEAR(meter.perSecond(c.readAtMs), c.perSecond, 1.5);
        EXPECT_EQ(meter.total(), c.events.size());
        EXPECT_EQ(meter.lastMs(), c.events.empty() ? 0 : c.events.back());
    }
}

TEST(RateMeter, AWindowLeftOpenReportsWhatItHoldsSoFar) {
    // Events that stop early in a window: once the window has been open for two, the rate is what
    // came in over the time it has been open, so a faltering phone shows it before it goes quiet.
    RateMeter meter;
    for (uint64_t t = 1000; t < 1500; t += 100) meter.count(t);
    EXPECT_NEAR(meter.perSecond(3300), 5 * 1000.0 / 2300, 1e-9);
    EXPECT_EQ(meter.perSecond(3400), 0.0) << "two quiet seconds";
}

}  // namespace

// A platform fault switch on for the life of this object, and off again however the test
// leaves: an ASSERT that returns early would otherwise leave it set for whatever runs next.
#pragma once

#include <functional>
#include <utility>

#include "platform/files.h"
#include "platform/net.h"
#include "platform/random.h"

namespace lmv_test {

class ScopedFault {
  public:
    ScopedFault(const std::function<void()>& on, std::function<void()> off) : off_(std::move(off)) {
        on();
    }
    ~ScopedFault() { off_(); }
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;

  private:
    std::function<void()> off_;
};

inline ScopedFault fileWritesFail() {
    return {[] { lmv_platform::setFileWriteFailsForTesting(true); },
            [] { lmv_platform::setFileWriteFailsForTesting(false); }};
}
inline ScopedFault fileReadsFail() {
    return {[] { lmv_platform::setFileReadFailsForTesting(true); },
            [] { lmv_platform::setFileReadFailsForTesting(false); }};
}
inline ScopedFault socketStartupFails() {
    return {[] { lmv_platform::setSocketStartupFailsForTesting(true); },
            [] { lmv_platform::setSocketStartupFailsForTesting(false); }};
}
// The system's random source replaced (by one that always fails, when none is given).
inline ScopedFault randomSource(lmv_platform::RandomSource source = [](void*, size_t) {
    return false;
}) {
    return {[source] { lmv_platform::setRandomSourceForTesting(source); },
            [] { lmv_platform::setRandomSourceForTesting(nullptr); }};
}

}  // namespace lmv_test

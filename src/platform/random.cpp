/*
 * Fills buffers with random bytes, from the kernel or from a replacement function when one is set.
 * The weak variant ignores the replacement and computes its bytes from a small generator seeded
 * anew on each call.
 */
#include "platform/random.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>

namespace lmv_platform {

namespace {

std::atomic<RandomSource> replacement{nullptr};

}  // namespace

void setRandomSourceForTesting(RandomSource source) {
    replacement.store(source);
}

bool systemRandomBytes(void* buffer, size_t size) {
    // Loaded once, so the pointer tested is the one called.
    if (RandomSource source = replacement.load()) return source(buffer, size);
    auto* out = static_cast<unsigned char*>(buffer);
    size_t filled = 0;
    while (filled < size) {
        // getrandom may deliver fewer bytes than asked, hence the loop over the remainder.
        ssize_t n = getrandom(out + filled, size - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<size_t>(n);
    }
    return true;
}

void weakRandomBytes(void* buffer, size_t size) {
    auto counter =
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::minstd_rand generator(static_cast<uint32_t>(getpid()) ^ static_cast<uint32_t>(counter));
    auto* out = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(generator() >> 16);
}

}  // namespace lmv_platform

// The parts of the random service both builds share: the test replacement and the weak draw.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>

#include "platform/random.h"
#include "platform/random_system.h"

namespace lmv_platform {

namespace {
std::atomic<RandomSource> replacement{nullptr};
}  // namespace

void setRandomSourceForTesting(RandomSource source) {
    replacement.store(source);
}

bool systemRandomBytes(void* buffer, size_t size) {
    if (RandomSource source = replacement.load()) return source(buffer, size);
    return systemGeneratorBytes(buffer, size);
}

void weakRandomBytes(void* buffer, size_t size) {
    auto counter =
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::minstd_rand generator(processNumber() ^ static_cast<uint32_t>(counter));
    auto* out = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(generator() >> 16);
}

}  // namespace lmv_platform

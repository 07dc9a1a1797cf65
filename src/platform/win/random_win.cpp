// Random bytes from the system's generator (CNG).
// windows.h first.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>

#include "platform/random.h"

namespace lmv_platform {

namespace {
std::atomic<RandomSource> replacement{nullptr};
}  // namespace

void setRandomSourceForTesting(RandomSource source) {
    replacement.store(source);
}

bool systemRandomBytes(void* buffer, size_t size) {
    if (RandomSource source = replacement.load()) return source(buffer, size);
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ULONG chunk = size > 0x10000000 ? 0x10000000 : static_cast<ULONG>(size);
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        out += chunk;
        size -= chunk;
    }
    return true;
}

void weakRandomBytes(void* buffer, size_t size) {
    auto counter =
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::minstd_rand generator(static_cast<uint32_t>(GetCurrentProcessId()) ^
                               static_cast<uint32_t>(counter));
    auto* out = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(generator() >> 16);
}

}  // namespace lmv_platform

// The system's generator through CNG.
// windows.h first.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include "platform/random_system.h"

namespace lmv_platform {

bool systemGeneratorBytes(void* buffer, size_t size) {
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

uint32_t processNumber() {
    return static_cast<uint32_t>(GetCurrentProcessId());
}

}  // namespace lmv_platform

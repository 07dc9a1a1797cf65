// The kernel's generator (getrandom).
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "platform/random_system.h"

namespace lmv_platform {

bool systemGeneratorBytes(void* buffer, size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t filled = 0;
    while (filled < size) {
        // A large request can be cut short by a signal, so each round asks only for what is
        // missing: 300 wanted and 256 delivered leaves 44.
        ssize_t n = getrandom(out + filled, size - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The buffer may be partly filled by now.
            return false;
        }
        filled += static_cast<size_t>(n);
    }
    return true;
}

uint32_t processNumber() {
    return static_cast<uint32_t>(getpid());
}

}  // namespace lmv_platform

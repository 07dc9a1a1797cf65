// The digest service's test switch, shared by both builds; the digest itself is the
// system's (sha256_posix.cpp, win/sha256_win.cpp).
#include <atomic>

#include "platform/sha256.h"

namespace lmv_platform {

bool systemSha256(std::string_view data, Sha256Digest* out);

namespace {
std::atomic<bool> digestFails{false};
}  // namespace

void setSha256FailsForTesting(bool fails) {
    digestFails.store(fails);
}

bool sha256(std::string_view data, Sha256Digest* out) {
    return !digestFails.load() && systemSha256(data, out);
}

}  // namespace lmv_platform

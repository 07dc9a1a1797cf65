// SHA-256 digests (OpenSSL libcrypto, EVP interface).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace lmv_platform {

using Sha256Digest = std::array<unsigned char, 32>;

// False when the digest service fails; `out` is then unspecified.
bool sha256(std::string_view data, Sha256Digest* out);

// Makes sha256 fail, as a broken crypto provider would, to test what callers do then.
void setSha256FailsForTesting(bool fails);

}  // namespace lmv_platform

// SHA-256 through CNG.
// windows.h first.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include "platform/sha256.h"

namespace lmv_platform {

bool systemSha256(std::string_view data, Sha256Digest* out) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The chain stops at the first failing call. BCryptFinishHash requires the output size to
    // equal the hash length, so Sha256Digest must be exactly 32 bytes.
    bool ok =
        BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
        BCRYPT_SUCCESS(BCryptHashData(hash,
                                      reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                                      static_cast<ULONG>(data.size()), 0)) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, out->data(), static_cast<ULONG>(out->size()), 0));
    // The handle is still null when BCryptCreateHash failed. The hash goes before the provider it
    // was created from.
    if (hash) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    // When false, the digest in out must not be used.
    return ok;
}

}  // namespace lmv_platform

// SHA-256 through OpenSSL libcrypto (EVP).
#include <openssl/evp.h>

#include "platform/sha256.h"

namespace lmv_platform {

bool systemSha256(std::string_view data, Sha256Digest* out) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context) return false;
    unsigned int length = 0;
    // The chain stops at the first step that fails, and the length check confirms that all 32
    // bytes were written. The context is freed on either outcome.
    bool ok = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
              EVP_DigestUpdate(context, data.data(), data.size()) == 1 &&
              EVP_DigestFinal_ex(context, out->data(), &length) == 1 && length == out->size();
    EVP_MD_CTX_free(context);
    return ok;
}

}  // namespace lmv_platform

/*
 * Checks the system's random source and the SHA-256 wrapper. Random output has no expected value,
 * so two draws are compared with zero and with each other, and a scoped fault shows that a failing
 * source is reported. The digests are compared as hex text with published vectors.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/sha256.h"
#include "support/scoped_fault.h"

namespace {

TEST(SystemRandom, FillsEveryByte) {
    // 64 bytes all zero from a working generator has probability 2^-512.
    std::array<unsigned char, 64> a{}, b{};
    ASSERT_TRUE(lmv_platform::systemRandomBytes(a.data(), a.size()));
    ASSERT_TRUE(lmv_platform::systemRandomBytes(b.data(), b.size()));
    EXPECT_NE(a, (std::array<unsigned char, 64>{}));
    EXPECT_NE(a, b);
}

TEST(SystemRandom, AReplacementSourceIsUsedAndCanBeRemoved) {
    unsigned char byte;
    {
        // The fault lasts as long as this object, so the inner block ends it before the next call.
        auto failing = lmv_test::randomSource();
        EXPECT_FALSE(lmv_platform::systemRandomBytes(&byte, 1));
    }
    EXPECT_TRUE(lmv_platform::systemRandomBytes(&byte, 1));
}

TEST(Sha256, MatchesTheStandardTestVectors) {
    struct {
        const char* input;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& c : cases) {
        lmv_platform::Sha256Digest digest;
        ASSERT_TRUE(lmv_platform::sha256(c.input, &digest));
        // 64 digits and a terminator.
        char hex[65] = {};
        // Each call writes two digits and a terminator that the next one overwrites; the last, at
        // offset 62, ends the text at index 64.
        for (size_t i = 0; i < 32; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        EXPECT_STREQ(hex, c.hex) << c.input;
    }
}

}  // namespace

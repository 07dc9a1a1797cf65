/*
 * Converts bytes to padded base64 text and back, three bytes to four characters, through a 24-bit
 * number that holds one group. Both directions treat the last, possibly short group apart from the
 * others.
 */
#include "tools/webview_runtime/base64.h"

#include <cstdint>

namespace lmv_runtime {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16 |
                     static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i + 2]);
        // Takes six bits at a time from the top: "Man" is 0x4D616E, which splits into 19, 22, 5
        // and 46, giving "TWFu".
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(n >> shift) & 63]);
    }
    size_t left = bytes.size() - i;
    if (left > 0) {
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (left == 2) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(left == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

bool base64Decode(std::string_view text, std::string* bytes) {
    // Checked before the output is cleared, so a bad length leaves it untouched; a bad character
    // found later leaves the groups decoded so far.
    if (text.size() % 4 != 0) return false;
    bytes->clear();
    bytes->reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int padding = 0;
        uint32_t n = 0;
        for (size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            bool last = i + 4 == text.size();
            // Padding counts only in the last group's final two places, and a third-place '='
            // needs a fourth.
            if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
                ++padding;
                n <<= 6;
                continue;
            }
            int v = valueOf(c);
            if (v < 0 || padding > 0) return false;
            n = n << 6 | static_cast<uint32_t>(v);
        }
        // Each '=' drops one byte: "TQ==" makes n 0x4D0000 and yields just "M".
        bytes->push_back(static_cast<char>(n >> 16));
        if (padding < 2) bytes->push_back(static_cast<char>(n >> 8 & 0xFF));
        if (padding < 1) bytes->push_back(static_cast<char>(n & 0xFF));
    }
    return true;
}

}  // namespace lmv_runtime

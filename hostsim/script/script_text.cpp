/*
 * Converts script text between Windows-1252, standard UTF-8 and the engine's string bytes, where a
 * character above U+FFFF is held as two surrogate halves. Three of the four conversions first
 * decode to code points with one lenient decoder, which turns bad bytes into U+FFFD instead of
 * failing, and then write those points in the target form. Windows-1252 input skips that step,
 * since each byte is one character. The functions share only constants, so they may be called in
 * any order.
 */
#include "hostsim/script/script_text.h"

#include <vector>

#include "platform/utf.h"

namespace hostsim {

namespace {

// 0x80 to 0x9F of Windows-1252; the rest of the code page is Latin-1.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// How many continuation bytes follow a lead byte; -1 when it cannot start a sequence.
int continuationCount(unsigned char lead) {
    // 0x80 to 0xBF are continuation bytes themselves, so they cannot lead a sequence.
    if (lead < 0x80) return 0;
    if (lead < 0xC0) return -1;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    return -1;
}

// Decodes 1- to 4-byte sequences, surrogate values included; kReplacement for a broken one.
std::vector<char32_t> decodeLenient(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = continuationCount(lead);
        // The sign test must come first: -1 added to a size_t would wrap. The second test catches
        // a sequence cut off by the end of the text. Only one byte is skipped, so the bytes after
        // it are decoded afresh.
        if (extra < 0 || i + extra >= text.size()) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 continuation
        // bytes. E2 82 AC gives 2, then 0x82, then 0x20AC.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        bool broken = false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                broken = true;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        if (broken) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // Four bytes can encode up to 0x1FFFFF, past the last code point.
        out.push_back(c > 0x10FFFF ? kReplacement : c);
        i += extra + 1;
    }
    return out;
}

}  // namespace

std::string windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char byte : text) {
        unsigned char b = static_cast<unsigned char>(byte);
        lmv_platform::appendUtf8(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : b);
    }
    return out;
}

std::string engineToUtf8(std::string_view text) {
    std::vector<char32_t> points = decodeLenient(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < points.size(); ++i) {
        char32_t c = points[i];
        if (isHighSurrogate(c) && i + 1 < points.size() && isLowSurrogate(points[i + 1])) {
            // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600; the increment consumes the
            // low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (points[++i] - 0xDC00);
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            c = kReplacement;
        }
        lmv_platform::appendUtf8(out, c);
    }
    return out;
}

std::string utf8ToEngine(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (char32_t c : decodeLenient(text)) {
        if (c < 0x10000) {
            lmv_platform::appendUtf8(out, c);
            continue;
        }
        // The reverse of the joining in engineToUtf8: 0x1F600 leaves 0xF600, whose upper bits 0x3D
        // and lower ten bits 0x200 give D83D and DE00.
        c -= 0x10000;
        lmv_platform::appendUtf8(out, 0xD800 + (c >> 10));
        lmv_platform::appendUtf8(out, 0xDC00 + (c & 0x3FF));
    }
    return out;
}

std::string utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : decodeLenient(text)) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        char mapped = '?';
        // U+0081 and the other undefined positions map to themselves in the table, so they survive
        // a round trip; U+FFFD from a broken sequence ends as '?'.
        for (int k = 0; k < 32; ++k)
            if (kHighControls[k] == c) mapped = static_cast<char>(0x80 + k);
        out += mapped;
    }
    return out;
}

}  // namespace hostsim

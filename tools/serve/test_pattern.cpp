/*
 * Draws a moving test image into one reused pixel buffer, back to front: scrolling colour bars, a
 * horizon line driven by pitch and roll, then black strips with the frame number and angles.
 * Everything is painted through one clipping rectangle fill, so shapes may reach outside the
 * image. The returned buffer belongs to the object, and the next draw overwrites it.
 */
#include "test_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// 3x5 glyphs, one row per 3 bits, for the few characters the overlay needs.
struct Glyph {
    char c;
    // The highest of the three bits is the left column: 6 is 110, left and middle lit.
    uint16_t rows[5];
};
const Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'-', {0, 0, 7, 0, 0}}, {'.', {0, 0, 0, 0, 2}},
    {'P', {7, 5, 7, 4, 4}}, {'A', {7, 5, 7, 5, 5}}, {'R', {7, 5, 6, 5, 5}}, {'F', {7, 4, 6, 4, 4}},
    {' ', {0, 0, 0, 0, 0}}, {':', {0, 2, 0, 2, 0}},
};

const Glyph* glyphFor(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

}  // namespace

TestPattern::TestPattern(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4) {}

void TestPattern::fill(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // Clipping both ends keeps the index below inside pixels_; a rectangle wholly outside draws
    // nothing.
    for (int row = std::max(0, y); row < std::min(height_, y + h); ++row)
        for (int col = std::max(0, x); col < std::min(width_, x + w); ++col) {
            uint8_t* p = &pixels_[(static_cast<size_t>(row) * width_ + col) * 4];
            p[0] = 255;
            p[1] = r;
            p[2] = g;
            p[3] = b;
        }
}

void TestPattern::text(int x, int y, int scale, const char* s) {
    for (; *s; ++s, x += 4 * scale) {
        const Glyph* g = glyphFor(*s);
        // An unknown character still advances x, leaving a blank cell of 4 * scale: three columns
        // and a gap.
        if (!g) continue;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (g->rows[row] & (4 >> col))
                    fill(x + col * scale, y + row * scale, scale, scale, 255, 255, 255);
    }
}

const std::vector<uint8_t>& TestPattern::draw(const PatternState& state) {
    static const uint8_t kBars[7][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                        {192, 0, 192},   {192, 0, 0},   {0, 0, 192}};
    // The extra pixel makes seven bars cover the width: at 480 each is 69, 483 in all.
    int barWidth = width_ / 7 + 1;
    int shift = static_cast<int>(state.frame * 2 % static_cast<uint64_t>(width_));
    // The second copy, one width to the right, fills what the shift uncovers: at width 480 and
    // shift 470 the first copy ends at 82 and the second starts at 10.
    for (int i = 0; i < 8; ++i) {
        const uint8_t* c = kBars[i % 7];
        fill(i * barWidth - shift, 0, barWidth, height_, c[0], c[1], c[2]);
        fill(i * barWidth - shift + width_, 0, barWidth, height_, c[0], c[1], c[2]);
    }
    // A horizon that follows the phone: roll tilts it, pitch moves it.
    int centre = height_ / 2 + static_cast<int>(state.pitch * height_ / 180.0f);
    float slope = std::tan(state.roll * 3.14159265f / 180.0f);
    for (int x = 0; x < width_; ++x) {
        int y = centre + static_cast<int>((x - width_ / 2) * slope);
        fill(x, y - 1, 1, 3, 16, 16, 16);
    }
    // At height 270 the scale is 4: the strips are 32 high, and the text, 20 high, starts 8 below
    // their top.
    int scale = std::max(1, height_ / 60);
    fill(0, 0, width_, 8 * scale, 0, 0, 0);
    char line[96];
    std::snprintf(line, sizeof line, "F %llu", static_cast<unsigned long long>(state.frame));
    text(2 * scale, 2 * scale, scale, line);
    std::snprintf(line, sizeof line, "P %.1f A %.1f R %.1f", state.pitch, state.pan, state.roll);
    fill(0, height_ - 8 * scale, width_, 8 * scale, 0, 0, 0);
    text(2 * scale, height_ - 6 * scale, scale, line);
    return pixels_;
}

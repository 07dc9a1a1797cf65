// The generated picture lumivane-serve streams: moving colour bars, a frame counter and the
// phone's last orientation, drawn into ARGB rows as the host would hand them over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PatternState {
    uint64_t frame = 0;
    float pitch = 0, pan = 0, roll = 0;
};

class TestPattern {
  public:
    TestPattern(int width, int height);
    // Draws one frame; the rows stay valid until the next call.
    const std::vector<uint8_t>& draw(const PatternState& state);
    int width() const { return width_; }
    int height() const { return height_; }
    size_t rowStride() const { return static_cast<size_t>(width_) * 4; }

  private:
    void fill(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b);
    void text(int x, int y, int scale, const char* s);

    int width_, height_;
    std::vector<uint8_t> pixels_;
};

// JPEG encoding of the host's 8-bit ARGB frames (libjpeg-turbo, TurboJPEG API).
//
// Encodes straight from the host's rows: pixels are 4 bytes each in memory order alpha, red,
// green, blue, rows top to bottom with any row stride. Alpha is dropped, not composited.
// Quality 45, 4:2:0 chroma: frames stay small enough for phones on Wi-Fi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lmv_platform {

inline constexpr int kJpegQuality = 45;

class JpegEncoder {
  public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // One complete JPEG file, valid until the next call on this encoder; empty on failure
    // (lastError says why). Width and height must be positive and rowStride >= width * 4.
    std::span<const uint8_t> encodeArgb(int width, int height, size_t rowStride,
                                        const uint8_t* pixels);
    const std::string& lastError() const { return lastError_; }

  private:
    bool reserve(int width, int height);

    void* handle_ = nullptr;
    unsigned char* buffer_ = nullptr;
    unsigned long capacity_ = 0;
    std::string lastError_;
};

}  // namespace lmv_platform

/*
 * Compresses ARGB frames into one TurboJPEG buffer that the encoder owns and reuses. Each call
 * checks the geometry, grows the buffer to the worst-case size if needed, and returns a view into
 * it, not a copy. Handle, buffer and error text are shared between calls, so two threads must not
 * use one encoder at once.
 */
#include <turbojpeg.h>

#include <climits>

#include "platform/jpeg_encoder.h"

namespace lmv_platform {

namespace {

// TurboJPEG takes int sizes; anything near this is not a preview frame anyway.
constexpr int kMaxDimension = 16384;

}  // namespace

JpegEncoder::JpegEncoder() : handle_(tjInitCompress()) {
    if (!handle_) lastError_ = "cannot create a JPEG compressor";
}

JpegEncoder::~JpegEncoder() {
    if (buffer_) tjFree(buffer_);
    if (handle_) tjDestroy(static_cast<tjhandle>(handle_));
}

bool JpegEncoder::reserve(int width, int height) {
    unsigned long needed = tjBufSize(width, height, TJSAMP_420);
    // tjBufSize signals an error with -1, which as an unsigned long is the largest value, so it is
    // tested before the size comparison.
    if (needed == static_cast<unsigned long>(-1)) return false;
    if (needed <= capacity_) return true;
    // The old content is not needed, so it is freed, not copied; earlier spans dangle from here.
    // After a failed allocation the capacity is 0, so the next call tries again.
    if (buffer_) tjFree(buffer_);
    buffer_ = tjAlloc(static_cast<int>(needed));
    capacity_ = buffer_ ? needed : 0;
    return buffer_ != nullptr;
}

std::span<const uint8_t> JpegEncoder::encodeArgb(int width, int height, size_t rowStride,
                                                 const uint8_t* pixels) {
    lastError_.clear();
    if (!handle_) {
        lastError_ = "no JPEG compressor";
        return {};
    }
    // A 1920-pixel row needs a stride of at least 7680 bytes. A stride above INT_MAX would not
    // survive the cast to int below.
    if (!pixels || width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension ||
        rowStride < static_cast<size_t>(width) * 4 || rowStride > INT_MAX) {
        lastError_ = "invalid frame geometry";
        return {};
    }
    if (!reserve(width, height)) {
        lastError_ = "cannot allocate the JPEG buffer";
        return {};
    }
    // The buffer is sized for the worst case, so TurboJPEG never reallocates it.
    unsigned char* out = buffer_;
    // Goes in as the capacity and comes back as the length of the finished JPEG, which sizes the
    // returned span.
    unsigned long size = capacity_;
    if (tjCompress2(static_cast<tjhandle>(handle_), pixels, width, static_cast<int>(rowStride),
                    height, TJPF_ARGB, &out, &size, TJSAMP_420, kJpegQuality,
                    TJFLAG_NOREALLOC) != 0) {
        lastError_ = tjGetErrorStr2(static_cast<tjhandle>(handle_));
        return {};
    }
    return {out, size};
}

}  // namespace lmv_platform

// Encoding a preview frame from the host's ARGB rows, next to libjpeg-turbo encoding the same
// image from a packed BGR buffer (what a converting encoder would be handed). The ratio of
// the two is the figure: reading ARGB directly should cost nothing extra.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <vector>

#include "platform/jpeg_encoder.h"

namespace {

constexpr int kWidth = 480, kHeight = 270;

// A gradient with some texture, so the entropy coder has real work.
std::vector<uint8_t> argbFrame() {
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &pixels[(y * kWidth + x) * 4];
            p[0] = 255;
            p[1] = static_cast<uint8_t>(x * 255 / kWidth);
            p[2] = static_cast<uint8_t>(y * 255 / kHeight);
            p[3] = static_cast<uint8_t>((x ^ y) & 0x3F) + 96;
        }
    return pixels;
}

std::vector<uint8_t> bgrFrom(const std::vector<uint8_t>& argb) {
    std::vector<uint8_t> bgr(kWidth * kHeight * 3);
    for (size_t i = 0, j = 0; i < argb.size(); i += 4, j += 3) {
        bgr[j] = argb[i + 3];
        bgr[j + 1] = argb[i + 2];
        bgr[j + 2] = argb[i + 1];
    }
    return bgr;
}

void BM_EncodeFromArgbRows(benchmark::State& state) {
    auto pixels = argbFrame();
    lmv_platform::JpegEncoder encoder;
    size_t bytes = 0;
    for (auto _ : state) {
        auto jpeg = encoder.encodeArgb(kWidth, kHeight, kWidth * 4, pixels.data());
        bytes = jpeg.size();
        benchmark::DoNotOptimize(jpeg.data());
    }
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeFromArgbRows)->Unit(benchmark::kMicrosecond);

void BM_DirectEncodeFromPackedBgr(benchmark::State& state) {
    auto bgr = bgrFrom(argbFrame());
    tjhandle handle = tjInitCompress();
    unsigned long capacity = tjBufSize(kWidth, kHeight, TJSAMP_420);
    unsigned char* buffer = tjAlloc(static_cast<int>(capacity));
    unsigned long size = 0;
    for (auto _ : state) {
        size = capacity;
        tjCompress2(handle, bgr.data(), kWidth, kWidth * 3, kHeight, TJPF_BGR, &buffer, &size,
                    TJSAMP_420, lmv_platform::kJpegQuality, TJFLAG_NOREALLOC);
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["jpeg_bytes"] = static_cast<double>(size);
    tjFree(buffer);
    tjDestroy(handle);
}
BENCHMARK(BM_DirectEncodeFromPackedBgr)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

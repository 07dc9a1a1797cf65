/*
 * Encodes synthetic ARGB frames and judges the result from outside: the bytes go to a temporary
 * file, ffmpeg decodes them, and the pixels that come back are compared with the colours that were
 * drawn. One colour function serves both the frame builder and the check, so the expected value is
 * computed at the sampled point rather than stored. The parameterised test varies size and stride,
 * while two plain tests cover refused arguments and one encoder used for several sizes.
 */
#include "platform/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "support/run_command.h"
#include "support/temp_folder.h"

namespace {

struct Rgb {
    int r, g, b;
};

// Four flat quadrants, so JPEG's block artefacts stay away from the sampled centres.
Rgb quadrantColour(int x, int y, int width, int height) {
    // Integer halves put the middle column of an odd width on the right: 481 / 2 is 240, so
    // columns 240 to 480 are right. In a 1x1 frame both halves are 0, so its only pixel takes the
    // bottom right colour.
    bool right = x >= width / 2, bottom = y >= height / 2;
    if (!right && !bottom) return {220, 30, 40};
    if (right && !bottom) return {20, 200, 60};
    if (!right && bottom) return {30, 60, 210};
    return {240, 240, 240};
}

std::vector<uint8_t> argbFrame(int width, int height, size_t stride) {
    // Bytes past width * 4 in a row keep this fill, so an encoder that ignored the stride would
    // read them as colour.
    std::vector<uint8_t> pixels(stride * height, 0xEE);  // padding bytes are not pixels
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb c = quadrantColour(x, y, width, height);
            uint8_t* p = &pixels[y * stride + x * 4];
            // The cast wraps at 256: x = 37 gives 259, stored as 3.
            p[0] = static_cast<uint8_t>(x * 7);  // alpha varies and must be ignored
            p[1] = static_cast<uint8_t>(c.r);
            p[2] = static_cast<uint8_t>(c.g);
            p[3] = static_cast<uint8_t>(c.b);
        }
    return pixels;
}

struct Decoded {
    int width = 0, height = 0;
    std::string rgb;
};

// Decodes with ffmpeg, a decoder that shares no code with the encoder under test.
Decoded decodeWithFfmpeg(const std::filesystem::path& file) {
    Decoded d;
    auto probe = lmv_test::runCommand(
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
        file.string() + "'");
    // For "480,270" the char takes the comma between the numbers. Empty output leaves both at 0,
    // which the caller's size assertions catch.
    std::istringstream sizes(probe.output);
    char comma;
    sizes >> d.width >> comma >> d.height;
    d.rgb = lmv_test::runCommand("ffmpeg -v error -i '" + file.string() +
                                 "' -f rawvideo -pix_fmt rgb24 -")
                .output;
    return d;
}

struct Geometry {
    int width, height;
    size_t extraStride;
};

// Names the case in test listings.
void PrintTo(const Geometry& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " stride+" << c.extraStride;
}

class JpegEncoderTest : public testing::TestWithParam<Geometry> {};

TEST_P(JpegEncoderTest, DecodesToTheSameSizeAndColours) {
    if (!lmv_test::programAvailable("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    auto [width, height, extra] = GetParam();
    size_t stride = static_cast<size_t>(width) * 4 + extra;
    std::vector<uint8_t> pixels = argbFrame(width, height, stride);
    lmv_platform::JpegEncoder encoder;
    auto jpeg = encoder.encodeArgb(width, height, stride, pixels.data());
    ASSERT_FALSE(jpeg.empty()) << encoder.lastError();
    // Guards the size() - 2 index below.
    ASSERT_GE(jpeg.size(), 4u);
    // A JPEG stream opens with the marker FF D8 and closes with FF D9.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);

    lmv_test::TempFolder temp;
    lmv_test::writeFile(temp / "frame.jpg", std::string(jpeg.begin(), jpeg.end()));
    Decoded d = decodeWithFfmpeg(temp / "frame.jpg");
    ASSERT_EQ(d.width, width);
    ASSERT_EQ(d.height, height);
    // Three bytes a pixel with no row padding, which the index (y * width + x) * 3 below relies
    // on.
    ASSERT_EQ(d.rgb.size(), static_cast<size_t>(width) * height * 3);
    // The centre of each quadrant, within JPEG's tolerance at quality 45.
    for (auto [fx, fy] : {std::pair{1, 1}, {3, 1}, {1, 3}, {3, 3}}) {
        // In a 480x270 frame, fx = 1 and fy = 3 sample (120, 202). In the 1x1 frame all four
        // points fall on (0, 0).
        int x = width * fx / 4, y = height * fy / 4;
        Rgb want = quadrantColour(x, y, width, height);
        const auto* p = reinterpret_cast<const unsigned char*>(&d.rgb[(y * width + x) * 3]);
        EXPECT_NEAR(p[0], want.r, 24) << x << "," << y;
        EXPECT_NEAR(p[1], want.g, 24) << x << "," << y;
        EXPECT_NEAR(p[2], want.b, 24) << x << "," << y;
    }
}

// JPEG works in 8x8 blocks, so 481x271 leaves partial blocks at the right and bottom. Geometry{97,
// 33, 12} gives a stride of 97 * 4 + 12 = 400.
INSTANTIATE_TEST_SUITE_P(Frames, JpegEncoderTest,
                         testing::Values(Geometry{480, 270, 0}, Geometry{481, 271, 0},
                                         Geometry{97, 33, 12}, Geometry{480, 270, 256},
                                         Geometry{1, 1, 0}));

TEST(JpegEncoder, RefusesImpossibleGeometry) {
    lmv_platform::JpegEncoder encoder;
    std::vector<uint8_t> pixels(64 * 4 * 4);
    EXPECT_TRUE(encoder.encodeArgb(0, 4, 256, pixels.data()).empty());
    EXPECT_TRUE(encoder.encodeArgb(4, -1, 256, pixels.data()).empty());
    // 64 pixels need 256 bytes a row, so 255 is one byte short.
    EXPECT_TRUE(encoder.encodeArgb(64, 4, 255, pixels.data()).empty()) << "stride too short";
    EXPECT_TRUE(encoder.encodeArgb(4, 4, 16, nullptr).empty());
    EXPECT_FALSE(encoder.lastError().empty());
    EXPECT_FALSE(encoder.encodeArgb(64, 4, 256, pixels.data()).empty()) << "still usable";
}

// Growing and then shrinking shows that a larger frame in between does not spoil a later small
// one.
TEST(JpegEncoder, ReusesItsBufferAcrossSizes) {
    lmv_platform::JpegEncoder encoder;
    auto small = argbFrame(16, 16, 64);
    auto large = argbFrame(640, 360, 2560);
    EXPECT_FALSE(encoder.encodeArgb(16, 16, 64, small.data()).empty());
    EXPECT_FALSE(encoder.encodeArgb(640, 360, 2560, large.data()).empty());
    EXPECT_FALSE(encoder.encodeArgb(16, 16, 64, small.data()).empty());
}

}  // namespace

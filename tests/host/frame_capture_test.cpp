// Frames phones receive: each phone's view through its own camera, the broadcast for the
// others, what is rendered when, and what is not encoded.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdlib>

#include "host/plugin_session.h"
#include "hostsim/render/renderer.h"
#include "support/eventually.h"

namespace {

using hostsim::host;
using hostsim::LayerType;
using hostsim::StreamId;
using lmv_test::PluginSession;
using lmv_test::TestPhone;

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Image decode(const std::string& jpeg) {
    Image image;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    if (tjDecompressHeader3(handle, data, jpeg.size(), &image.width, &image.height, &subsampling,
                            &colourspace) == 0) {
        image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
        if (tjDecompress2(handle, data, jpeg.size(), image.rgb.data(), image.width, 0, image.height,
                          TJPF_RGB, 0) != 0)
            image.rgb.clear();
    }
    tjDestroy(handle);
    return image;
}

// Mean absolute difference per channel, 0 to 255; 255 when the sizes differ.
double difference(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty() || b.rgb.empty()) return 255;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(a.rgb[i] - b.rgb[i]);
    return sum / a.rgb.size();
}

constexpr double kJpegTolerance = 3;  // quality 45 on flat colours stays well within this

class FrameCaptureTest : public PluginSession {
  protected:
    hostsim::Composition& comp() { return *activeComp().comp; }
    // What hostsim renders at this moment with only `camera` switched on among the cameras
    // (empty: the switches as they are).
    Image expectedView(const std::string& camera) {
        std::vector<std::pair<hostsim::Layer*, bool>> saved;
        for (const auto& l : comp().layers) {
            if (l->type != LayerType::Camera) continue;
            saved.push_back({l.get(), l->video});
            if (!camera.empty()) l->video = l->name == camera;
        }
        hostsim::World w = hostsim::renderComposition(comp(), comp().time, 4, 4, kWorld8);
        for (auto& [l, video] : saved) l->video = video;
        Image image{w.width, w.height, {}};
        for (int y = 0; y < w.height; ++y)
            for (int x = 0; x < w.width; ++x)
                for (int c = 1; c <= 3; ++c)
                    image.rgb.push_back(w.pixels[static_cast<size_t>(y) * w.rowBytes + x * 4 + c]);
        return image;
    }
    hostsim::Layer& addCamera(const std::string& name, double pan) {
        hostsim::Layer& camera = host().project.addLayer(comp(), LayerType::Camera, name);
        camera.autoOrient = false;
        camera.streams.at(StreamId::Orientation).value = {0, pan, 0};
        return camera;
    }
    // One pass, then the frames it sent, once every phone has `count` of them.
    void passAndWait(const std::vector<TestPhone*>& phones, size_t count) {
        pass();
        for (TestPhone* phone : phones)
            EXPECT_TRUE(lmv_test::eventually([&] { return phone->frameCount() >= count; }))
                << phone->deviceName << " got " << phone->frameCount() << " frames, not " << count;
    }
};

TEST_F(FrameCaptureTest, EachPhoneSeesThroughItsOwnCameraAndTheOthersGetTheBroadcast) {
    addCamera("Left", -11);
    addCamera("Right", 11);
    auto& left = connectPhone("127.0.0.2", "Phone L", "Left");
    auto& right = connectPhone("127.0.0.3", "Phone R", "Right");
    auto& watcher = connectPhone("127.0.0.4", "");
    // Own view, then the broadcast for the watcher, which goes to every stream.
    passAndWait({&left, &right, &watcher}, 1);
    ASSERT_TRUE(lmv_test::eventually([&] { return left.frameCount() >= 2; }));

    Image leftView = expectedView("Left"), rightView = expectedView("Right");
    ASSERT_GT(difference(leftView, rightView), 20)
        << "the two cameras see plainly different things";
    EXPECT_LT(difference(decode(left.frames()[0]), leftView), kJpegTolerance);
    EXPECT_LT(difference(decode(right.frames()[0]), rightView), kJpegTolerance);
    EXPECT_GT(difference(decode(right.frames()[0]), leftView), 20);

    // Afterwards the phones' cameras are on and the demo's own camera off; the broadcast
    // was rendered with those switches (the topmost camera on, "Right", looks).
    EXPECT_TRUE(layer("Left")->video);
    EXPECT_TRUE(layer("Right")->video);
    EXPECT_FALSE(layer("Camera 1")->video);
    EXPECT_LT(difference(decode(watcher.frames()[0]), expectedView("")), kJpegTolerance);
    EXPECT_LT(difference(decode(left.frames()[1]), expectedView("")), kJpegTolerance)
        << "a phone with its own camera also gets the broadcast of that pass";
    EXPECT_EQ(host().liveRenderHandles(), 0) << "every receipt and option given back";
}

TEST_F(FrameCaptureTest, NothingIsRenderedWithoutAStreamClient) {
    // Activity that gets a pass through the gate, but no one to send a frame to.
    request("POST", "/camera", R"({"deviceName":"Phone A","zoom":1200})");
    request("POST", "/record", R"({"mode":"single"})");
    for (int i = 0; i < 3; ++i) pass();
    EXPECT_EQ(host().framesRendered, 0);
    auto& phone = connectPhone("127.0.0.2", "Phone A");
    passAndWait({&phone}, 1);
    EXPECT_EQ(host().framesRendered, 1) << "one broadcast: the phone has no camera yet";
}

TEST_F(FrameCaptureTest, ADeeperWorldIsNotEncodedAndNothingIsSent) {
    host().forcedWorldType = kWorld16;
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    for (int i = 0; i < 3; ++i) pass();
    EXPECT_EQ(host().framesRendered, 3);
    // Counted by the server inside the pass, not by the phone's reader: no race.
    EXPECT_EQ(server().streamHealth("127.0.0.2").framesSent, 0u);
    EXPECT_EQ(host().baseAddr8OfDeeperWorlds, 0) << "the plug-in read the world's type first";
    EXPECT_EQ(host().liveRenderHandles(), 0);
    host().forcedWorldType = 0;
    passAndWait({&phone}, 1);
}

TEST_F(FrameCaptureTest, MovingThePhoneChangesWhatItSeesAndTheFrameFollowsTheLatestOrientation) {
    auto& phone = connectPhone("127.0.0.2", "Phone A");
    phone.move({0, 0, 0, 0, 0, 0});
    passAndWait({&phone}, 1);
    Image before = decode(phone.frames().back());
    EXPECT_LT(difference(before, expectedView("Phone A")), kJpegTolerance);

    phone.move({0, -5, 0, 0, 0, 0});  // superseded before the pass: never shown
    phone.move({0, 11, 0, 0, 0, 0});
    passAndWait({&phone}, 2);
    Image after = decode(phone.frames().back());
    EXPECT_GT(difference(before, after), 10) << "the pan shows another part of the scene";
    EXPECT_LT(difference(after, expectedView("Phone A")), kJpegTolerance)
        << "the frame shows the orientation sent last";
    EXPECT_EQ(valueOf("Phone A", StreamId::Orientation)[1], 11);
}

}  // namespace

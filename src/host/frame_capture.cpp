#include "host/frame_capture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/camera_switching.h"
#include "host/host_suites.h"
#include "host/layer_access.h"
#include "host/phone_bindings.h"
#include "host/plugin_state.h"
#include "phone_link/mjpeg_server.h"
#include "platform/jpeg_encoder.h"

namespace {

constexpr int16_t kDownsample = 4;
// No phone is sent a frame larger than this, however large the composition: a huge one is
// downsampled further, or its render would hold the host's thread for seconds.
constexpr int32_t kMaxFrameWidth = 1920;
constexpr int32_t kMaxFrameHeight = 1080;

// The factor for the composition's size; 0 when its size cannot be had.
int16_t downsampleFor(AegpItemH item) {
    HostSuite<AegpItemSuite> items;
    int32_t width = 0, height = 0;
    if (!items || items->AEGP_GetItemDimensions(item, &width, &height) != kAegpNoError ||
        width <= 0 || height <= 0)
        return 0;
    int32_t factor = kDownsample;
    factor = std::max(factor, (width + kMaxFrameWidth - 1) / kMaxFrameWidth);
    factor = std::max(factor, (height + kMaxFrameHeight - 1) / kMaxFrameHeight);
    return static_cast<int16_t>(std::min<int32_t>(factor, INT16_MAX));
}

// A checked-out frame and its render options, given back in the host's order.
struct Render {
    const AegpRenderOptionsSuite* options = nullptr;
    const AegpRenderSuite* render = nullptr;
    AegpRenderOptionsH optionsHandle = nullptr;
    AegpFrameReceiptH receipt = nullptr;
    ~Render() {
        if (receipt) render->AEGP_CheckinFrame(receipt);
        if (optionsHandle) options->AEGP_Dispose(optionsHandle);
    }
};

bool sendFrame(int fd, const uint8_t* jpeg, size_t size, const FrameMotion& motion) {
    MJPEGServer* server = getServer();
    if (!server || size == 0) return false;
    if (fd >= 0) return server->sendFrameTo(fd, jpeg, size, motion);
    server->pushFrame(jpeg, size);
    return true;
}

// What the phone's frame shows of its motion; nothing for a phone with no binding.
FrameMotion frameMotionOf(const std::string& address) {
    auto& bindings = phoneCameras().bindings;
    auto it = bindings.find(address);
    if (it == bindings.end() || !it->second.hasMotion) return {};
    const MotionSample& motion = it->second.motion;
    return {motion.arrivalMicros, motion.sequence, motion.numbered, !it->second.motionShown};
}

}  // namespace

FrameGrabber::FrameGrabber(const PassContext& pass)
    : pass_(pass), downsample_(downsampleFor(pass.item)) {}

bool FrameGrabber::grabAndSend(int fd, const FrameMotion& motion) {
    int16_t downsample = downsample_;
    if (downsample == 0) return false;
    HostSuite<AegpRenderOptionsSuite> options;
    HostSuite<AegpRenderSuite> render;
    HostSuite<AegpWorldSuite> worlds;
    if (!options || !render || !worlds) return false;
    Render frame;
    frame.options = options.operator->();
    frame.render = render.operator->();
    if (options->AEGP_NewFromItem(pluginState().pluginId, pass_.item, &frame.optionsHandle) !=
        kAegpNoError)
        return false;
    (void)options->AEGP_SetTime(frame.optionsHandle, pass_.time);
    // Without the downsample the render would be full size: no frame then.
    if (options->AEGP_SetDownsampleFactor(frame.optionsHandle, downsample, downsample) !=
        kAegpNoError)
        return false;
    (void)options->AEGP_SetWorldType(frame.optionsHandle, kWorld8);
    if (render->AEGP_RenderAndCheckoutFrame(frame.optionsHandle, nullptr, nullptr,
                                            &frame.receipt) != kAegpNoError)
        return false;
    AegpWorldH world = nullptr;
    if (render->AEGP_GetReceiptWorld(frame.receipt, &world) != kAegpNoError || !world) return false;

    int32_t width = 0, height = 0;
    uint32_t rowBytes = 0;
    AegpWorldType type = 0;
    (void)worlds->AEGP_GetSize(world, &width, &height);
    (void)worlds->AEGP_GetRowBytes(world, &rowBytes);
    (void)worlds->AEGP_GetType(world, &type);
    // Only 8-bit frames are encoded: a deeper one would need a conversion phones never see.
    if (type != kWorld8) return false;
    AegpPixel8* base = nullptr;
    if (worlds->AEGP_GetBaseAddr8(world, &base) != kAegpNoError || !base || width <= 0 ||
        height <= 0 || rowBytes < static_cast<uint32_t>(width) * 4)
        return false;

    PluginState& s = pluginState();
    if (!s.jpegEncoder) s.jpegEncoder = std::make_unique<lmv_platform::JpegEncoder>();
    std::span<const uint8_t> jpeg =
        s.jpegEncoder->encodeArgb(width, height, rowBytes, reinterpret_cast<const uint8_t*>(base));
    return sendFrame(fd, jpeg.data(), jpeg.size(), motion);
}

void captureFrames(const PassContext& pass) {
    // Without the user's switches saved, no camera may be switched, and no frame is made.
    if (pass.switchingSkipped) return;
    FrameGrabber grabber(pass);
    // Each phone sees through its own camera alone. A switch is set only where it differs
    // from what it is now: with one phone, the switches the pass decided are already right.
    std::vector<int> now;  // 1 on, 0 off, -1 not known
    for (const CameraSwitch& camera : pass.cameras)
        now.push_back(camera.known ? camera.video : camera.read ? camera.readAs : -1);
    for (const PhoneEntry& phone : pass.phones) {
        for (size_t i = 0; i < pass.cameras.size(); ++i) {
            int wanted = pass.cameras[i].layer == phone.layer;
            if (now[i] == wanted) continue;
            setVideoSwitch(pass.cameras[i].layer, wanted != 0);
            now[i] = wanted;
        }
        if (grabber.grabAndSend(phone.fd, frameMotionOf(phone.address))) {
            auto binding = phoneCameras().bindings.find(phone.address);
            if (binding != phoneCameras().bindings.end()) binding->second.motionShown = true;
        }
    }
    // Back to the switches the pass decided (one nobody knows stays as it is).
    for (size_t i = 0; i < pass.cameras.size(); ++i) {
        const CameraSwitch& camera = pass.cameras[i];
        if (camera.known && now[i] != static_cast<int>(camera.video))
            setVideoSwitch(camera.layer, camera.video);
    }
    if (!pass.unboundSockets.empty()) grabber.grabAndSend(-1, {});
}

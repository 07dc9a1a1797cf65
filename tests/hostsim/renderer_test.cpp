// hostsim's renderer: sizes, strides, the camera, depth and determinism.
#include "hostsim/render/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

using hostsim::Composition;
using hostsim::LayerType;
using hostsim::Project;
using hostsim::StreamId;
using hostsim::World;

std::array<int, 4> pixelAt(const World& w, int x, int y) {
    const uint8_t* p = w.pixels.data() + static_cast<size_t>(y) * w.rowBytes + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

class RendererTest : public testing::Test {
  protected:
    void SetUp() override {
        hostsim::buildDemoProject(project);
        comp = project.itemByName("Main Comp")->comp.get();
    }
    hostsim::Layer& layer(const char* name) { return *Project::layerByName(*comp, name); }
    World render(int downsample = 4) {
        return hostsim::renderComposition(*comp, comp->time, downsample, downsample, kWorld8);
    }
    Project project;
    Composition* comp = nullptr;
};

TEST_F(RendererTest, SizesRoundUpAndRowsArePadded) {
    struct Case {
        int width, height, factor, expectedWidth, expectedHeight;
    };
    const Case cases[] = {{1920, 1080, 4, 480, 270},
                          {1921, 1081, 4, 481, 271},
                          {1920, 1080, 1, 1920, 1080},
                          {7, 5, 2, 4, 3}};
    for (const Case& c : cases) {
        comp->width = c.width;
        comp->height = c.height;
        World w = render(c.factor);
        EXPECT_EQ(w.width, c.expectedWidth);
        EXPECT_EQ(w.height, c.expectedHeight);
        EXPECT_GT(w.rowBytes, static_cast<size_t>(w.width) * 4) << "a stride wider than the row";
        EXPECT_EQ(w.pixels.size(), w.rowBytes * w.height);
    }
}

TEST_F(RendererTest, TheSameSceneGivesTheSamePixels) {
    World a = render(), b = render();
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST_F(RendererTest, TheDemoCameraSeesTheBlocksInFrontOfTheBackground) {
    World w = render();
    // Camera 1 looks straight on: the green block is at the centre, red to the left,
    // blue to the right; the top row is background.
    auto centre = pixelAt(w, 240, 135);
    EXPECT_EQ(centre[0], 255);
    EXPECT_GT(centre[2], 150) << "green";
    EXPECT_GT(pixelAt(w, 120, 135)[1], 150) << "red";
    EXPECT_GT(pixelAt(w, 360, 135)[3], 150) << "blue";
    EXPECT_EQ(pixelAt(w, 240, 2), (std::array<int, 4>{255, 20, 23, 31})) << "background";
}

TEST_F(RendererTest, NearerSolidsHideFartherOnesWhateverTheLayerOrder) {
    // Green (z 600) moved in front of red's place but nearer the camera than red (z 200)?
    // No: put green behind red at red's x; red is nearer and must win.
    layer("Green Block").streams.at(StreamId::Position).value = {560, 540, 600};
    World w = render();
    auto p = pixelAt(w, 140, 135);
    EXPECT_GT(p[1], 150) << "red, the nearer, covers green";
    EXPECT_LT(p[2], 100);
}

TEST_F(RendererTest, TurningTheCameraMovesTheScene) {
    hostsim::Layer& camera = layer("Camera 1");
    camera.autoOrient = false;
    World straight = render();
    camera.streams.at(StreamId::Orientation).value = {0, 11, 0};  // pan right, onto blue
    World panned = render();
    EXPECT_NE(straight.pixels, panned.pixels);
    // Panning right moves the scene left: blue comes toward the centre.
    EXPECT_GT(pixelAt(panned, 240, 135)[3], 150) << "blue at the centre after a pan right";
}

TEST_F(RendererTest, ACameraThatOrientsTowardItsPointOfInterestLooksAtIt) {
    hostsim::Layer& camera = layer("Camera 1");
    ASSERT_TRUE(camera.autoOrient) << "a new camera orients toward its point of interest";
    World atCentre = render();
    // The point of interest where an 11 degree pan right would look: the blue block.
    const auto& position = camera.streams.at(StreamId::Position).value;
    double right = -position[2] * std::tan(11 * std::numbers::pi / 180);
    camera.streams.at(StreamId::PointOfInterest).value = {960 + right, 540, 0};
    World turned = render();
    EXPECT_GT(pixelAt(turned, 240, 135)[3], 150) << "blue at the centre: it looks at the point";
    EXPECT_NE(atCentre.pixels, turned.pixels);
}

TEST_F(RendererTest, WithoutAnActiveCameraTheDefaultViewIsUsed) {
    layer("Camera 1").video = false;
    World defaultView = render();
    layer("Camera 1").video = true;
    EXPECT_EQ(defaultView.pixels, render().pixels)
        << "the demo camera stands where the default view does";
}

TEST_F(RendererTest, TwoDimensionalLayersPaintFlatOverTheLayersBelow) {
    hostsim::Layer& card = project.addLayer(*comp, LayerType::Solid, "Card");
    card.threeD = false;
    card.color = {1, 1, 1};
    card.width = card.height = 200;
    card.streams.at(StreamId::Position).value = {960, 540, 5000};  // z means nothing in 2D
    World w = render();
    EXPECT_EQ(pixelAt(w, 240, 135), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(w, 240 + 24, 135), (std::array<int, 4>{255, 255, 255, 255}))
        << "200 px at a quarter: 50 px wide";
    EXPECT_NE(pixelAt(w, 240 + 30, 135), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST_F(RendererTest, DeeperWorldsUseTheHostsRanges) {
    World w16 = hostsim::renderComposition(*comp, 0, 4, 4, kWorld16);
    EXPECT_GT(w16.rowBytes, static_cast<size_t>(w16.width) * 8);
    const auto* p = reinterpret_cast<const uint16_t*>(w16.pixels.data());
    EXPECT_EQ(p[0], 32768) << "opaque in the host's 16-bit range";
}

TEST_F(RendererTest, ACameraInsideASolidDoesNotBreakTheRender) {
    hostsim::Layer& camera = layer("Camera 1");
    camera.autoOrient = false;
    camera.streams.at(StreamId::Position).value = {960, 540, 600};  // in the green block's plane
    World a = render();
    camera.streams.at(StreamId::Orientation).value = {-90, 0, 0};  // looking down (y is down)
    World b = render();
    EXPECT_EQ(a.width, 480);
    EXPECT_NE(a.pixels, b.pixels);
    EXPECT_GT(pixelAt(b, 240, 135)[1], 100) << "the floor below fills the view";
}

}  // namespace

namespace {

void expectNear(const hostsim::Vec3& got, const hostsim::Vec3& want, const char* what) {
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " [" << i << "]";
}

// The host's order (the SDK guide's "Transforms: What Happens First?"): auto-orientation,
// then Orientation, then X, Y and Z Rotation; and a parent's transform over all of it (the
// scripting guide's Layer.parent). Each case's frame is worked out by hand.
TEST_F(RendererTest, RotationsFollowOrientationAndAParentCarriesItsChild) {
    hostsim::Layer& camera = layer("Camera 1");
    camera.autoOrient = false;
    camera.streams.at(StreamId::Position).value = {100, 200, -300};
    camera.streams.at(StreamId::RotateX).value = {90, 0, 0};
    hostsim::LayerFrame tilted = hostsim::layerFrameAt(*comp, camera, 0);
    expectNear(tilted.axes.forward, {0, -1, 0}, "X Rotation 90 turns forward up (toward -y)");
    camera.streams.at(StreamId::Orientation).value = {0, 90, 0};
    // Orientation first, then X Rotation: Ry(90) * Rx(90) takes forward to -y, then to -y.
    hostsim::LayerFrame both = hostsim::layerFrameAt(*comp, camera, 0);
    expectNear(both.axes.forward, {0, -1, 0}, "forward");
    expectNear(both.axes.right, {0, 0, -1}, "right: the Orientation's pan applies last");

    camera.streams.at(StreamId::RotateX).value = {0, 0, 0};
    camera.streams.at(StreamId::Orientation).value = {0, 0, 0};
    hostsim::Layer& carrier = project.addLayer(*comp, LayerType::Null, "Rig");
    carrier.streams.at(StreamId::Position).value = {1000, 0, 0};
    carrier.streams.at(StreamId::Orientation).value = {0, 0, 90};  // turned a quarter about z
    camera.parentId = carrier.id;
    hostsim::LayerFrame carried = hostsim::layerFrameAt(*comp, camera, 0);
    expectNear(carried.position, {1000 - 200, 100, -300},
               "the child's position in the rig's space");
    expectNear(carried.axes.right, {0, 1, 0}, "and its axes turned with the rig");

    camera.parentId = 0;
    camera.alongPath = true;  // facing where its path goes
    auto& path = camera.streams.at(StreamId::Position);
    path.keys = {{0, {0, 0, 0}}, {2, {400, 0, 0}}};
    expectNear(hostsim::layerFrameAt(*comp, camera, 1).axes.forward, {1, 0, 0}, "along its path");
}

}  // namespace

// The user's project is never damaged: keyframes the user made survive failing host calls,
// temporary preview keys never outlive their phone or eat the user's, camera switches come
// back, and names, stale commands and forgotten phones cannot corrupt anything.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "host/phone_bindings.h"
#include "host/plugin_session.h"
#include "host/plugin_state.h"
#include "host/services.h"
#include "pairing/json.h"
#include "pairing/security_store.h"
#include "platform/log.h"
#include "plugin/entry_point.h"
#include "support/eventually.h"
#include "support/lan_peer.h"

namespace {

using hostsim::host;
using hostsim::Keyframe;
using hostsim::LayerType;
using hostsim::StreamId;
using hostsim::Vec3;
using lmv_test::PluginSession;

constexpr double kFrame = 1.0 / 30;

using KeySnapshot = std::map<StreamId, std::vector<Keyframe>>;

// The comparison is exact and in order: a key moved in time, given another value or with its in or
// out side changed counts as a difference, and so does the same set of keys in another order.
bool sameKeys(const std::vector<Keyframe>& a, const std::vector<Keyframe>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].time != b[i].time || a[i].value != b[i].value || a[i].in != b[i].in ||
            a[i].out != b[i].out)
            return false;
    return true;
}

// Prints times and values but not the in and out sides, so when sameKeys fails on those alone, the
// "was" and "now" texts of a failure message look alike.
std::string describe(const std::vector<Keyframe>& keys) {
    std::string out;
    for (const Keyframe& k : keys)
        out += std::to_string(k.time) + "=(" + std::to_string(k.value[0]) + "," +
               std::to_string(k.value[1]) + "," + std::to_string(k.value[2]) + ") ";
    return out;
}

class ProjectSafetyTest : public PluginSession {
  protected:
    // "Camera 1" carries the user's animation: orientation keys at 0, 1, 2 and 3 s, position
    // keys at 0 and 3 s, zoom keys at 0 and 2 s. "Camera 2" (on) and "Camera 3" (off) are
    // the user's other cameras, which no phone drives.
    void keyTheUsersCameras() {
        auto& streams = layer("Camera 1")->streams;
        // A preview at 1.5 lands between the second and third orientation keys, so it becomes
        // index 2 of five; one at 2.5 becomes index 3. Several tests below count on these
        // positions.
        streams.at(StreamId::Orientation).keys = {
            {0, {0, 0, 0}}, {1, {10, 1, 0}}, {2, {20, 2, 0}}, {3, {30, 3, 0}}};
        streams.at(StreamId::Position).keys = {{0, {960, 540, -1800}}, {3, {1200, 500, -1500}}};
        streams.at(StreamId::Zoom).keys = {{0, {1800, 0, 0}}, {2, {2200, 0, 0}}};
        hostsim::Composition& comp = *activeComp().comp;
        host().project.addLayer(comp, LayerType::Camera, "Camera 2");
        host().project.addLayer(comp, LayerType::Camera, "Camera 3").video = false;
        // Taken last, once the keys above are in place and before a phone moves, so a temporary
        // key cannot slip into the baseline.
        usersKeys = snapshot("Camera 1");
    }
    // Copies the key lists, including those of streams without keys, so a key that later appears
    // on a formerly empty stream is noticed too.
    KeySnapshot snapshot(const std::string& layerName) {
        KeySnapshot keys;
        for (auto& [id, stream] : layer(layerName)->streams) keys[id] = stream.keys;
        return keys;
    }
    // Returns the host's live list, not a copy, so a test can edit a key through it and see later
    // changes. The layer must exist: the pointer from layer() is not checked, which is why tests
    // assert first on cameras the plug-in has to create.
    std::vector<Keyframe>& keys(const std::string& layerName, StreamId stream) {
        return layer(layerName)->streams.at(stream).keys;
    }
    // Every key the user had is there with its value, and every other key stands at one of
    // `recorded` (the times a keyframe set was recorded).
    void expectUsersKeysAndNoStrays(const std::string& layerName, const KeySnapshot& users,
                                    const std::set<double>& recorded) {
        for (auto& [id, stream] : layer(layerName)->streams) {
            // A stream missing from `users` is treated as having had no keys, so an empty map
            // demands that every key on the layer is a recorded one. The conditional yields a
            // temporary vector, which the const reference keeps alive for the loop body.
            const std::vector<Keyframe>& theirs =
                users.count(id) ? users.at(id) : std::vector<Keyframe>{};
            std::vector<Keyframe> kept;
            for (const Keyframe& k : stream.keys) {
                // User times are matched exactly: a user's key that shifted even slightly is
                // missing from `kept` and is also judged as a stray.
                bool usersTime = std::any_of(theirs.begin(), theirs.end(),
                                             [&](const Keyframe& u) { return u.time == k.time; });
                if (usersTime) {
                    kept.push_back(k);
                    continue;
                }
                // Recorded times may come from log text or from rounding to a frame, so they are
                // matched within a millionth of a second rather than exactly.
                bool recordedTime = std::any_of(recorded.begin(), recorded.end(), [&](double t) {
                    return std::fabs(t - k.time) < 1e-6;
                });
                EXPECT_TRUE(recordedTime)
                    << layerName << " " << hostsim::streamName(id) << ": a stray key at " << k.time
                    << " — " << describe(stream.keys);
            }
            // `kept` holds the surviving keys in the host's order, so this one comparison catches
            // a deleted key, a changed value or interpolation, and a second key placed at a user's
            // time.
            EXPECT_TRUE(sameKeys(kept, theirs))
                << layerName << " " << hostsim::streamName(id) << ": the user's keys changed\n"
                << "was: " << describe(theirs) << "\nnow: " << describe(kept);
        }
    }
    void record(const char* mode, const std::string& source = "127.0.0.1") {
        request("POST", "/record", std::string(R"({"mode":")") + mode + "\"}", source);
        pass();
    }
    double time() { return activeComp().comp->time; }
    // The user's cameras keyed, the composition at `seconds`, and a phone at 127.0.0.2 whose
    // live preview stands on "Camera 1" there.
    lmv_test::TestPhone& phonePreviewingAt(double seconds) {
        // The order matters: the keys and the baseline come first, then the time, then the phone.
        // The first move and its pass leave a temporary key at `seconds`, and usersKeys still
        // describes the project without it.
        keyTheUsersCameras();
        activeComp().comp->time = seconds;
        auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
        phone.move({5, 6, 7, 0, 0, 0});
        pass();
        return phone;
    }

    // The state of "Camera 1" that the final checks compare with. It stays empty until
    // keyTheUsersCameras has run.
    KeySnapshot usersKeys;
};

// --- the live preview's temporary keys ---

TEST_F(ProjectSafetyTest, APreviewKeyStandsAloneAndGoesWithItsPhone) {
    // The user has four orientation keys, so five means exactly one temporary key. The second move
    // at the same time must keep the count at five, and the empty set in the last check makes any
    // leftover key a stray.
    auto& phone = phonePreviewingAt(1.5);
    EXPECT_EQ(keys("Camera 1", StreamId::Orientation).size(), 5u) << "one temporary key at 1.5";
    phone.move({8, 6, 7, 0, 0, 0});
    pass();
    EXPECT_EQ(keys("Camera 1", StreamId::Orientation).size(), 5u) << "replaced, not added";
    disconnectPhone(phone);
    pass();
    expectUsersKeysAndNoStrays("Camera 1", usersKeys, {});
}

// Each way a phone stops driving a camera takes its temporary keys with it.
struct StopDriving {
    const char* name;
    // A plain function pointer, so the lambdas below capture nothing and get the session and the
    // phone as arguments. They can call the session's methods because PluginSession keeps these
    // public.
    void (*end)(PluginSession&, lmv_test::TestPhone&);
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures;
// without it the struct would appear as raw bytes.
void PrintTo(const StopDriving& c, std::ostream* out) {
    *out << c.name;
}

class PreviewKeyEndTest : public ProjectSafetyTest,
                          public testing::WithParamInterface<StopDriving> {};

const StopDriving kStopDriving[] = {
    {"ThePhoneRegistersAnotherCamera",
     [](PluginSession& t, lmv_test::TestPhone&) {
         // The stream stays open and its address stays the same; only the camera name registered
         // for it changes, and the next pass has to act on that.
         t.request("POST", "/register", R"({"deviceName":"Phone A","cameraName":"Other"})",
                   "127.0.0.2");
         t.pass();
     }},
    {"ThePhoneAsksForAnotherCameraOnItsStream",
     [](PluginSession& t, lmv_test::TestPhone& phone) {
         // Uses the phone's own disconnect and not disconnectPhone, which would run passes: the
         // plug-in's next pass then comes after the new stream has already asked for "Other".
         phone.disconnect();
         auto& again = t.connectPhone("127.0.0.2", "Phone A", "Other");
         again.move({1, 1, 1, 0, 0, 0});
         t.pass();
     }},
    {"ThePhonesMarkerIsSwitchedOff",
     [](PluginSession& t, lmv_test::TestPhone&) {
         // The stream stays connected with its marker off, so the keys must go because the phone
         // may no longer drive a camera, not because it left.
         for (const ClientInfo& c : t.server().snapshotClients())
             t.server().setClientAllowed(c.fd, false);
         t.pass();
     }},
    {"ThePhoneLeaves",
     [](PluginSession& t, lmv_test::TestPhone& phone) { t.disconnectPhone(phone); }},
    {"AnotherCompositionBecomesActive",
     [](PluginSession& t, lmv_test::TestPhone& phone) {
         // The phone keeps moving after the change, so the pass has new motion for the second
         // composition while the temporary keys still stand in the first.
         host().project.active = host().project.itemByName("Second Comp");
         phone.move({1, 1, 1, 0, 0, 0});
         t.pass();
     }},
    {"ThePanelIsClosed",
     [](PluginSession&, lmv_test::TestPhone&) {
         // No pass is run here. Closing the panel has to remove the keys by itself, since the test
         // body runs a further pass only while the server is up.
         host().showPanel(false);
         host().updateMenus();
     }},
    {"TheHostQuits", [](PluginSession&, lmv_test::TestPhone&) { DeathHook(nullptr, nullptr); }},
};

INSTANTIATE_TEST_SUITE_P(Ways, PreviewKeyEndTest, testing::ValuesIn(kStopDriving),
                         [](const auto& info) { return std::string(info.param.name); });

// The motion preview and the lens preview are both placed before the phone is stopped, because
// they put keys on different streams: orientation goes from four keys to five and zoom from two to
// three. The two assertions keep the test from passing merely because no temporary key was placed.
TEST_P(PreviewKeyEndTest, TakesThePhonesTemporaryKeysAndLeavesTheUsers) {
    keyTheUsersCameras();
    activeComp().comp->time = 1.5;
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    phone.move({5, 6, 7, 1, 2, 3});
    request("POST", "/camera", R"({"deviceName":"Phone A","zoom":1234})", "127.0.0.2");
    pass();
    ASSERT_EQ(keys("Camera 1", StreamId::Orientation).size(), 5u) << "the motion preview's key";
    ASSERT_EQ(keys("Camera 1", StreamId::Zoom).size(), 3u) << "the lens preview's key";
    GetParam().end(*this, phone);
    // One case leaves "Second Comp" active. layer() looks in the active composition, so the main
    // one must be back before "Camera 1" is checked.
    host().project.active = host().project.itemByName("Main Comp");
    // After the panel closed or the host quit there is no server to run a pass with, and the keys
    // must be gone already.
    if (isServerRunning()) pass();
    expectUsersKeysAndNoStrays("Camera 1", usersKeys, {});
}

// The phone sends no motion datagram at all, so the lens preview must have its own cleanup and
// cannot lean on that of the motion preview.
TEST_F(ProjectSafetyTest, ALensPreviewKeyGoesWithAPhoneThatNeverMoved) {
    keyTheUsersCameras();
    activeComp().comp->time = 1.5;
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    request("POST", "/camera", R"({"deviceName":"Phone A","zoom":1234})", "127.0.0.2");
    pass();
    ASSERT_EQ(keys("Camera 1", StreamId::Zoom).size(), 3u) << "the lens preview's key";
    disconnectPhone(phone);
    pass();
    expectUsersKeysAndNoStrays("Camera 1", usersKeys, {});
}

TEST_F(ProjectSafetyTest, AKeyTheUserChangedIsNoLongerThePreviewsToTake) {
    auto& phone = phonePreviewingAt(1.5);
    // This reference to the live list is used again after the phone has left, so the checks at the
    // end see what the cleanup did to the same list.
    auto& orientation = keys("Camera 1", StreamId::Orientation);
    ASSERT_EQ(orientation.size(), 5u);
    // With the times 0, 1, 1.5, 2 and 3, index 2 is the preview's key. No move follows the edit,
    // so the cleanup meets a key at the preview's time whose value is no longer the one the
    // preview wrote.
    orientation[2].value = {15, 1.5, 0};  // the user sets the key at 1.5 to a value of their own
    disconnectPhone(phone);
    pass();
    ASSERT_EQ(orientation.size(), 5u) << "the user's key at 1.5 stays";
    EXPECT_EQ(orientation[2].value, (Vec3{15, 1.5, 0}));
}

TEST_F(ProjectSafetyTest, ARecordAtAnotherTimeDoesNotKeepTheOldPreviewKey) {
    auto& phone = phonePreviewingAt(2.5);
    // The time changes without a pass in between, so the record's own pass has to deal with both
    // the old preview at 2.5 and the new key at 4. Four user keys and the one at 4 make five; six
    // would mean the key at 2.5 was kept.
    activeComp().comp->time = 4;
    record("single");
    disconnectPhone(phone);
    pass();
    expectUsersKeysAndNoStrays("Camera 1", usersKeys, {4});
    EXPECT_EQ(keys("Camera 1", StreamId::Orientation).size(), 5u)
        << "0, 1, 2, 3 and 4: none at 2.5";
}

TEST_F(ProjectSafetyTest, ARecordAtThePreviewsOwnTimeKeepsItsKey) {
    auto& phone = phonePreviewingAt(2.5);
    // The record takes over the very key the preview placed. From then on it belongs to the
    // recording, and the cleanup after the phone leaves must not remove it. Its value is the first
    // three numbers phonePreviewingAt sent.
    record("single");
    disconnectPhone(phone);
    pass();
    expectUsersKeysAndNoStrays("Camera 1", usersKeys, {2.5});
    auto& orientation = keys("Camera 1", StreamId::Orientation);
    ASSERT_EQ(orientation.size(), 5u);
    EXPECT_EQ(orientation[3].time, 2.5);
    EXPECT_EQ(orientation[3].value, (Vec3{5, 6, 7})) << "recorded, and kept after the phone left";
}

// Host calls that fail while the preview places or removes its key leave nothing behind.
TEST_F(ProjectSafetyTest, APreviewKeyTheHostWouldNotFillOrDeleteIsNotLeftBehind) {
    // `times` is how often in a row the host refuses the call before it answers again.
    struct {
        const char* call;
        int times;
    } faults[] = {{"AEGP_SetKeyframeValue", 1},  // a key without our value is taken out again
                  {"AEGP_DeleteKeyframe", 3},    // a refused delete is tried again later
                  {"AEGP_GetNewKeyframeValue", 2}};
    keyTheUsersCameras();
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    // The rounds run at 1.5, 2.0 and 2.5. At 2.0 the user has an orientation key and a zoom key of
    // their own, so the refused deletes happen while the preview stands on a user's key, whose
    // value must be back at the end.
    double t = 1.5;
    for (const auto& fault : faults) {
        activeComp().comp->time = t;
        host().faults[fault.call] = fault.times;
        // The changing first value gives each pass something new to write, and the later passes
        // give a failed removal the chance to be tried again.
        for (int i = 0; i < 4; ++i) {
            phone.move({static_cast<float>(i), 6, 7, 0, 0, 0});
            pass();
        }
        t += 0.5;
    }
    disconnectPhone(phone);
    // Passes after the phone has left, in which deletes that were refused earlier can still be
    // made up for.
    for (int i = 0; i < 5; ++i) pass();
    expectUsersKeysAndNoStrays("Camera 1", usersKeys, {});
}

TEST_F(ProjectSafetyTest, TwoPhonesWithOneNameDriveTheirOwnCamerasAndKeys) {
    keyTheUsersCameras();
    activeComp().comp->time = 1.5;
    // Both phones carry the same device name and differ in address and camera, so anything kept by
    // device name alone would mix them up. "Cam B" does not exist yet; the first pass has to
    // create it.
    auto& first = connectPhone("127.0.0.2", "iPhone", "Camera 1");
    auto& second = connectPhone("127.0.0.3", "iPhone", "Cam B");
    first.move({5, 6, 7, 0, 0, 0});
    second.move({50, 60, 70, 0, 0, 0});
    pass();
    ASSERT_NE(layer("Cam B"), nullptr);
    expectNear(valueOf("Camera 1", StreamId::Orientation), {5, 6, 7}, "the first phone's camera");
    expectNear(valueOf("Cam B", StreamId::Orientation), {50, 60, 70}, "the second phone's");
    // Only the second phone moves here. If preview keys were tracked by name, this pass would
    // remove or replace the key that belongs to the first phone.
    second.move({51, 60, 70, 0, 0, 0});
    pass();
    EXPECT_EQ(keys("Camera 1", StreamId::Orientation).size(), 5u)
        << "the second phone's move did not take the first one's preview key";
    expectNear(valueOf("Camera 1", StreamId::Orientation), {5, 6, 7});
    disconnectPhone(second);
    disconnectPhone(first);
    pass();
    expectUsersKeysAndNoStrays("Camera 1", usersKeys, {});
}

TEST_F(ProjectSafetyTest, APhoneWhoseMarkerIsOffDrivesAndRecordsNothing) {
    keyTheUsersCameras();
    activeComp().comp->time = 1.5;
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    // The marker goes off before the first move and before a pass has run, so the phone has not
    // driven the camera even once when the snapshot is taken.
    for (const ClientInfo& c : server().snapshotClients()) server().setClientAllowed(c.fd, false);
    KeySnapshot before = snapshot("Camera 1");
    phone.move({5, 6, 7, 1, 2, 3});
    request("POST", "/camera", R"({"deviceName":"Phone A","zoom":1234})", "127.0.0.2");
    pass();
    record("single", "127.0.0.2");
    record("start", "127.0.0.2");
    phone.move({8, 6, 7, 1, 2, 3});
    pass();
    record("stop", "127.0.0.2");
    for (auto& [id, stream] : layer("Camera 1")->streams)
        EXPECT_TRUE(sameKeys(stream.keys, before[id])) << hostsim::streamName(id);
    // A running take would step the composition's time with the passes, so an unchanged 1.5 shows
    // that "start" was ignored along with "single".
    EXPECT_EQ(time(), 1.5) << "nothing recorded, so the time never stepped";
}

// --- a failing host call never costs the user's keys ---

// The count read just before a record fails: "no keys before" must not be guessed from it,
// or the recorder would delete every key but its new one.
TEST_F(ProjectSafetyTest, ACountThatCannotBeReadDuringARecordDeletesNothing) {
    auto& phone = phonePreviewingAt(1.5);
    int step = 0;
    for (const char* call : {"AEGP_GetStreamNumKFs", "AEGP_GetNewLayerStream"}) {
        SCOPED_TRACE(call);
        // The increment happens here, so the first round stands at 1.5 with `step` now 1, and the
        // second at 2.0 with `step` 2. The move below therefore sends a different third value in
        // each round, and the second round records on top of a user's orientation key.
        activeComp().comp->time = 1.5 + 0.5 * step++;
        phone.move({5, 6, static_cast<float>(step), 0, 0, 0});
        pass();
        // Set after the preview's pass, so the single failure is spent in the record's pass and
        // not while the preview is placed.
        host().faults[call] = 1;  // the first stream read of the record pass
        record("single");
        // Both times are accepted in both rounds. What counts is that the user's keys survive, not
        // whether the record whose read failed wrote its key.
        expectUsersKeysAndNoStrays("Camera 1", usersKeys, {1.5, 2.0});
    }
}

struct Fault {
    const char* call;
    int times;
};

void PrintTo(const Fault& f, std::ostream* out) {
    *out << f.call << " x" << f.times;
}

class FaultSweepTest : public ProjectSafetyTest, public testing::WithParamInterface<Fault> {};

// Every host call the plug-in makes on its passes, failing once and ten times in a row while
// two phones (with one device name) stream, move and record over the user's keyed camera.
TEST_P(FaultSweepTest, TheUsersKeysAndSwitchesSurviveAndNothingIsLeftBehind) {
    keyTheUsersCameras();
    auto& a = connectPhone("127.0.0.2", "iPhone", "Camera 1");
    // Created by the plug-in in the first pass, so it carries no user keys and its later keys must
    // stand at recorded times.
    auto& b = connectPhone("127.0.0.3", "iPhone", "Cam B");
    activeComp().comp->time = 0.5;
    auto moveBoth = [&](float step) {
        a.move({step, 1, 2, 3, 4, 5});
        b.move({-step, 1, 2, 3, 4, 5});
        pass();
    };
    // One pass without faults, so the cameras and previews exist before the host starts to refuse
    // calls.
    moveBoth(1);
    // Opened before the records are requested, since the times they were written at are read back
    // from these lines further down.
    lmv_platform::LogCapture log;
    host().faults[GetParam().call] = GetParam().times;
    request("POST", "/camera", R"({"deviceName":"iPhone","zoom":1500,"dof":true})", "127.0.0.2");
    moveBoth(2);
    record("single");
    moveBoth(3);
    activeComp().comp->time = 2.5;
    moveBoth(4);
    record("single");
    moveBoth(5);
    // Enough passes for a call that fails ten times in a row to recover and for delayed records to
    // be carried out.
    for (int i = 0; i < 12; ++i) moveBoth(6 + i);
    // Drops failures that were not used up, so the last move and the departures run on a host that
    // answers.
    host().faults.clear();
    moveBoth(20);
    disconnectPhone(a);
    disconnectPhone(b);
    for (int i = 0; i < 3; ++i) pass();

    // A record that failures delayed is written at the time of the pass that carried it out.
    std::set<double> recorded;
    // The number after this text is parsed as the time of the record. If the wording of the log
    // line changes, the set stays empty and the check below fails.
    const std::string marker = "[LMV Record] Single keyframe at time ";
    for (const std::string& line : log.lines())
        if (line.starts_with(marker)) recorded.insert(std::atof(line.c_str() + marker.size()));
    EXPECT_FALSE(recorded.empty()) << "the records were carried out once the host answered";
    // The logged time can be shorter than the key's real one, and the check allows only a
    // millionth of a second. A time read as 0.433 is 12.99 frames at 30 per second, rounds to 13,
    // and adds 0.43333. The loop runs over a copy because it inserts into the set itself.
    for (double t : std::set<double>(recorded)) recorded.insert(std::round(t * 30) / 30);
    expectUsersKeysAndNoStrays("Camera 1", usersKeys, recorded);
    if (layer("Cam B")) expectUsersKeysAndNoStrays("Cam B", {}, recorded);
    // "Camera 2" was on and "Camera 3" off before the phones came, so putting the switches back by
    // turning everything on or everything off fails one of the two checks.
    EXPECT_TRUE(layer("Camera 2")->video) << "the user's switches are back";
    EXPECT_FALSE(layer("Camera 3")->video);
    // A handle the host refused to take back stays the host's; every other one came back.
    std::string call = GetParam().call;
    // The prefixes cover the calls that give something back, such as AEGP_DisposeStreamValue or
    // AEGP_FreeMemHandle. When those were refused, the counts below cannot be expected to reach
    // zero.
    if (call.starts_with("AEGP_Dispose") || call.starts_with("AEGP_Free") ||
        call.starts_with("AEGP_Checkin"))
        return;
    // The plug-in is still loaded, as DeathHook runs later in TearDown, so these counts show what
    // it holds between passes and not what it cleans up on exit.
    EXPECT_EQ(host().liveStreams(), 0);
    EXPECT_EQ(host().liveMemory(), 0);
    EXPECT_EQ(host().liveRenderHandles(), 0);
    for (auto& [suite, held] : host().suitesHeld)
        if (suite != std::string(kPanelSuite)) {
            EXPECT_EQ(held, 0) << suite;
        }
}

// These names are the keys put into host().faults, so they must match the host's spelling. Each
// begins with the five characters "AEGP_", which the case names cut off, and a name may appear
// only once, or two cases would get the same test name.
const char* const kPassCalls[] = {
    "AEGP_GetActiveItem",
    "AEGP_GetItemType",
    "AEGP_GetCompFromItem",
    "AEGP_GetItemMRUView",
    "AEGP_GetItemViewPlaybackTime",
    "AEGP_GetItemCurrentTime",
    "AEGP_GetCompFramerate",
    "AEGP_GetItemDuration",
    "AEGP_GetItemDimensions",
    "AEGP_GetCompNumLayers",
    "AEGP_GetCompLayerByIndex",
    "AEGP_GetLayerObjectType",
    "AEGP_GetLayerName",
    "AEGP_GetLayerFlags",
    "AEGP_SetLayerFlag",
    "AEGP_CreateCameraInComp",
    "AEGP_GetNewLayerStream",
    "AEGP_DisposeStream",
    "AEGP_GetNewStreamValue",
    "AEGP_DisposeStreamValue",
    "AEGP_SetStreamValue",
    "AEGP_GetStreamNumKFs",
    "AEGP_GetKeyframeTime",
    "AEGP_InsertKeyframe",
    "AEGP_DeleteKeyframe",
    "AEGP_GetNewKeyframeValue",
    "AEGP_SetKeyframeValue",
    "AEGP_SetKeyframeInterpolation",
    "AEGP_LockMemHandle",
    "AEGP_UnlockMemHandle",
    "AEGP_FreeMemHandle",
    "AEGP_ExecuteScript",
    "AEGP_NewFromItem",
    "AEGP_SetTime",
    "AEGP_SetDownsampleFactor",
    "AEGP_SetWorldType",
    "AEGP_RenderAndCheckoutFrame",
    "AEGP_GetReceiptWorld",
    "AEGP_GetSize",
    "AEGP_GetRowBytes",
    "AEGP_GetType",
    "AEGP_GetBaseAddr8",
    "AEGP_CheckinFrame",
    "AEGP_Dispose",
    "AEGP_IsShown",
    "AEGP_EnableCommand",
    "AEGP_CheckMarkMenuCommand",
    "AEGP_GetNumProjects",
    "AEGP_GetProjectByIndex",
    "AEGP_GetFirstProjItem",
    "AEGP_GetNextProjItem",
};

// Two cases for each call: a single failure, which the next call can make up for, and ten in a
// row, which can last over several passes.
std::vector<Fault> sweep() {
    std::vector<Fault> faults;
    for (const char* call : kPassCalls)
        for (int times : {1, 10}) faults.push_back({call, times});
    return faults;
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FaultSweepTest, testing::ValuesIn(sweep()),
                         [](const auto& info) {
                             // Skips the five characters of "AEGP_", so AEGP_SetTime failing ten
                             // times becomes "SetTime_x10", made up only of characters GoogleTest
                             // accepts in a test name.
                             return std::string(info.param.call + 5) + "_x" +
                                    std::to_string(info.param.times);
                         });

// --- the user's camera switches ---

TEST_F(ProjectSafetyTest, TheUsersSwitchesComeBackOnThePassAfterTheLastPhoneLeft) {
    keyTheUsersCameras();
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    phone.move({1, 2, 3, 0, 0, 0});
    pass();
    ASSERT_FALSE(layer("Camera 2")->video) << "a camera no phone drives is off while phones are";
    disconnectPhone(phone);
    pass();
    EXPECT_TRUE(layer("Camera 2")->video);
    // This camera was off before the phone came, so a restore that simply turned every camera on
    // would be caught here.
    EXPECT_FALSE(layer("Camera 3")->video);
    EXPECT_TRUE(layer("Camera 1")->video);
}

TEST_F(ProjectSafetyTest, ACompositionLeftWhileStreamingGetsItsSwitchesBack) {
    hostsim::Item& second = *host().project.itemByName("Second Comp");
    host().project.addLayer(*second.comp, LayerType::Camera, "S1");
    auto& phone = connectPhone("127.0.0.2", "Phone A");
    host().project.active = &second;
    phone.move({1, 2, 3, 0, 0, 0});
    pass();
    // Looked up in the second composition directly. The pointer is used again after the main
    // composition becomes active, when layer() would search the wrong one.
    hostsim::Layer* s1 = hostsim::Project::layerByName(*second.comp, "S1");
    ASSERT_FALSE(s1->video) << "the phone's own camera is the one on";
    host().project.active = host().project.itemByName("Main Comp");
    phone.move({1, 2, 4, 0, 0, 0});
    pass();
    EXPECT_TRUE(s1->video) << "no phone drives the second composition any more";
    EXPECT_FALSE(layer("Camera 1")->video) << "while the main one is driven now";
    // No pass follows, so stopping the services has to put the switches back itself.
    host().showPanel(false);
    host().updateMenus();
    EXPECT_TRUE(layer("Camera 1")->video) << "the services stop: every switch comes back";
}

TEST_F(ProjectSafetyTest, ASwitchThatCannotBeReadIsNeitherSavedNorGuessed) {
    keyTheUsersCameras();
    // Now both undriven cameras are off, and a plug-in that assumed "on" after a failed read would
    // show it by turning this one on at the end.
    layer("Camera 2")->video = false;
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    // The one failure falls in the next pass. That pass must neither switch a camera nor send a
    // picture; the second move then finds the host answering and can save the switches properly.
    host().faults["AEGP_GetLayerFlags"] = 1;
    phone.move({1, 2, 3, 0, 0, 0});
    pass();
    // The server counts a frame when its write ends, inside the pass: no race with the phone.
    EXPECT_EQ(server().streamHealth("127.0.0.2").framesSent, 0u)
        << "without the user's switches saved, nothing is switched";
    phone.move({1, 2, 4, 0, 0, 0});
    pass();
    disconnectPhone(phone);
    pass();
    EXPECT_FALSE(layer("Camera 2")->video) << "never switched on by a guess";
}

// --- forgetting phones ---

TEST_F(ProjectSafetyTest, ForgettingPhonesClosesTheStreamsOfPhonesOnTheNetwork) {
    lmv_test::LanPeer lan;
    if (!lan.ready()) GTEST_SKIP() << lan.reason();
    std::string base = "http://" + lan.serverAddress() + ":8254";
    std::string code = SecurityStore::instance().currentCode();
    // The peer pairs before it opens its stream, since a client on the network has to be paired,
    // unlike one on this computer.
    lan.run("curl -s --max-time 2 -X POST --data '{\"code\":\"" + code +
            "\",\"deviceName\":\"Lan\"}' " + base + "/pair");
    // Its own stream, ended by its process number: no other program is touched.
    std::string streamer = lan.run("curl -s --max-time 20 '" + base +
                                   "/stream?deviceName=Lan' >/dev/null 2>&1 & echo $!")
                               .output;
    // The output of `echo` ends in a line break, so "4711\n" becomes "4711". The cast is needed
    // because isdigit is undefined for negative char values.
    while (!streamer.empty() && !std::isdigit(static_cast<unsigned char>(streamer.back())))
        streamer.pop_back();
    // An empty number would also leave the `kill` at the end without a process to name.
    ASSERT_FALSE(streamer.empty());
    auto& local = connectPhone("127.0.0.2", "Local");
    // connectPhone waited only for the local phone, so the peer's stream may still be on its way
    // to the list.
    ASSERT_TRUE(lmv_test::eventually([&] { return server().clientCount() == 2; }));
    forgetPhones();
    std::vector<ClientInfo> left = server().snapshotClients();
    ASSERT_EQ(left.size(), 1u) << "the phone on the network must pair again";
    EXPECT_EQ(std::string(left[0].ip), local.source) << "this computer's own client stays";
    EXPECT_EQ(lan.run("curl -s -o /dev/null -w '%{http_code}' --max-time 2 '" + base + "/cameras'")
                  .output,
              "403");
    // The stream may have ended already when the phones were forgotten, so a failing `kill` is
    // ignored. If an assertion stops the test earlier, curl's limit of 20 seconds ends the stream
    // instead.
    lan.run("kill " + streamer + " 2>/dev/null || true");
}

// --- names ---

TEST(HostLayerName, IsTheNameAsTheHostKeepsIt) {
    // The limit is 255 UTF-16 units. After 254 letters the emoji would need units 255 and 256, so
    // it is dropped whole; after 253 it fits exactly and the "b" behind it is cut. An incomplete
    // UTF-8 sequence becomes the replacement character U+FFFD.
    std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"Cam A", "Cam A"},
        {std::string(300, 'a'), std::string(255, 'a')},
        {std::string(254, 'a') + emoji, std::string(254, 'a')},  // a pair is never halved
        {std::string(253, 'a') + emoji + "b", std::string(253, 'a') + emoji},
        {"bad \xC3 byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(hostLayerName(c.name), c.expected) << c.name.size();
}

TEST_F(ProjectSafetyTest, ANameCutToItsFieldFindsTheSameCameraEveryTime) {
    std::string name;
    for (int i = 0; i < 130; ++i) name += "\xC3\xA9";  // 260 bytes of é
    // Connects without a name, so the long name arrives through the registration alone;
    // connectPhone accepts a nameless phone as soon as its address is listed.
    auto& phone = connectPhone("127.0.0.2", "");
    request("POST", "/register", "{\"deviceName\":\"" + name + "\"}", "127.0.0.2");
    // Registers the same long name again after each pass. If the lookup used the full name and the
    // layer the cut one, each round would miss the existing camera and create another.
    for (int i = 0; i < 3; ++i) {
        phone.move({static_cast<float>(i), 0, 0, 0, 0, 0});
        pass();
        request("POST", "/register", "{\"deviceName\":\"" + name + "\"}", "127.0.0.2");
    }
    int cameras = 0;
    for (auto& l : activeComp().comp->layers)
        if (l->type == LayerType::Camera && l->name != "Camera 1") {
            ++cameras;
            // 126 bytes are 63 whole two-byte characters, so the cut leaves no half character at
            // the end.
            EXPECT_EQ(l->name, name.substr(0, 126)) << "cut between two characters";
        }
    EXPECT_EQ(cameras, 1);
}

TEST_F(ProjectSafetyTest, TwoRegistrationsBetweenPassesBothGetTheirCameras) {
    auto& a = connectPhone("127.0.0.2", "Phone A");
    auto& b = connectPhone("127.0.0.3", "Phone B");
    // Connecting runs no pass, so both registrations are waiting when the single pass below comes:
    // the second must not overwrite the first, and no camera may be made under a device name.
    request("POST", "/register", R"({"deviceName":"Phone A","cameraName":"Cam A"})", "127.0.0.2");
    request("POST", "/register", R"({"deviceName":"Phone B","cameraName":"Say \"hi\""})",
            "127.0.0.3");
    a.move({1, 0, 0, 0, 0, 0});
    b.move({2, 0, 0, 0, 0, 0});
    pass();
    ASSERT_NE(layer("Cam A"), nullptr);
    ASSERT_NE(layer("Say \"hi\""), nullptr) << "the escaped quote is part of the name";
    EXPECT_EQ(layer("Phone A"), nullptr) << "no camera under the device name";
    EXPECT_EQ(layer("Phone B"), nullptr);
}

TEST_F(ProjectSafetyTest, ALayerWhoseTypeCannotBeReadIsNotTakenForAMissingCamera) {
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    // The first pass cannot tell what one of the layers is. Creating a camera then would leave two
    // of the same name, so the pass has to wait; the second one finds the layer and moves it.
    host().faults["AEGP_GetLayerObjectType"] = 1;
    phone.move({1, 0, 0, 0, 0, 0});
    pass();
    phone.move({2, 0, 0, 0, 0, 0});
    pass();
    int named = 0;
    for (auto& l : activeComp().comp->layers) named += l->name == "Camera 1";
    EXPECT_EQ(named, 1) << "no second \"Camera 1\"";
    expectNear(valueOf("Camera 1", StreamId::Orientation), {2, 0, 0});
}

TEST_F(ProjectSafetyTest, OddCameraNamesReachTheLayoutScriptAndTheListIntact) {
    // A line break, the separator U+2028, and a control character with quotes and a backslash:
    // each needs care both inside a script string and in JSON.
    const std::string names[] = {"Line\nbreak", "Para\xE2\x80\xA8sep", "Ctl\x01 \"q\" \\"};
    int source = 2;
    // Hides the fixture's own `phones`, which still owns the objects. The pointers stay valid
    // while that list grows because it holds the phones by unique_ptr.
    std::vector<lmv_test::TestPhone*> phones;
    for (const std::string& name : names) {
        // The layer exists under the exact name before its phone connects, so the plug-in has to
        // find it by that name.
        host().project.addLayer(*activeComp().comp, LayerType::Camera, name);
        phones.push_back(&connectPhone("127.0.0." + std::to_string(source++), "P" + name, name));
    }
    lmv_platform::LogCapture log;
    for (auto* phone : phones) phone->move({1, 0, 0, 0, 0, 0});
    pass();
    EXPECT_FALSE(log.contains("[LMV] Script error")) << lmv_test::logText(log);
    const hostsim::Viewer& viewer = activeComp().comp->viewer;
    ASSERT_GE(viewer.views.size(), 3u);
    // The script found every layer by its name (a view's camera it cannot set, as in the host).
    EXPECT_TRUE(log.contains("[LMV viewer-sync] phones=3|")) << lmv_test::logText(log);
    EXPECT_FALSE(log.contains("layer-not-found")) << lmv_test::logText(log);

    for (int i = 0; i < 130; ++i) pass();  // the list is published every 120 idle calls
    JsonValue list;
    // Parsing fails if a name is written into the JSON without its escapes, and the names compared
    // below are the decoded texts, so they must come back byte for byte.
    ASSERT_TRUE(parseJsonDocument(request("GET", "/cameras"), list));
    const JsonValue* cameras = list.find("cameras");
    ASSERT_TRUE(cameras && cameras->kind == JsonValue::Array);
    std::set<std::string> listed;
    for (const JsonValue& v : cameras->elements) listed.insert(v.text);
    for (const std::string& name : names) EXPECT_TRUE(listed.count(name)) << name;
}

// --- takes and commands that outlive their phones ---

TEST_F(ProjectSafetyTest, ATakeEndsWhenItsLastPhoneLeaves) {
    activeComp().comp->time = 1;
    auto& first = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    first.move({1, 0, 0, 0, 0, 0});
    pass();
    record("start");
    lmv_platform::LogCapture log;
    disconnectPhone(first);
    pass();
    EXPECT_TRUE(log.contains("[LMV Record] Continuous recording stopped at time"))
        << lmv_test::logText(log);
    // Read after the take has ended and used as the baseline: a take that went on would step the
    // time during the next phone's passes.
    double after = time();
    auto& next = connectPhone("127.0.0.3", "Phone B", "Cam B");
    for (int i = 0; i < 3; ++i) {
        next.move({static_cast<float>(i), 0, 0, 0, 0, 0});
        pass();
    }
    EXPECT_EQ(time(), after) << "the next phone only moves: the timeline stays";
    ASSERT_NE(layer("Cam B"), nullptr);
    // The new camera has no keys, and moving it live must not add one. Even while the phone is
    // still connected, a single key here would come from a take that had not ended.
    EXPECT_TRUE(keys("Cam B", StreamId::Orientation).empty()) << "and nothing is recorded";
}

TEST_F(ProjectSafetyTest, ARecordCommandWithNoCompositionIsDroppedNotKept) {
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    phone.move({1, 0, 0, 0, 0, 0});
    pass();
    // This item is not a composition, so layer(), time() and the other helpers that go through the
    // active composition cannot be used until the next switch.
    host().project.active = host().project.itemByName("clip.mov");
    lmv_platform::LogCapture log;
    record("single");
    EXPECT_TRUE(log.contains("[LMV Record] Record command 1 dropped: no active composition"));
    // These passes have a composition to record into, so a command that was kept instead of
    // dropped would be carried out here and leave a camera or a changed time.
    host().project.active = host().project.itemByName("Second Comp");
    for (int i = 0; i < 3; ++i) pass();
    EXPECT_EQ(host().project.itemByName("Second Comp")->comp->time, 0);
    for (auto& l : host().project.itemByName("Second Comp")->comp->layers)
        EXPECT_NE(l->type, LayerType::Camera) << "no camera made by a stale command";
}

// --- frames ---

// The width and height of a baseline or progressive JPEG, from its frame header.
std::pair<int, int> jpegSize(const std::string& jpeg) {
    // Starts behind the two-byte start marker and walks from segment to segment. The bound keeps
    // the furthest read, byte i + 8, inside the data; a file that ends without a frame header
    // gives {0, 0}.
    for (size_t i = 2; i + 8 < jpeg.size();) {
        auto byte = [&](size_t at) { return static_cast<unsigned char>(jpeg[at]); };
        if (byte(i) != 0xFF) return {0, 0};
        unsigned char marker = byte(i + 1);
        // 0xC0 is the baseline and 0xC2 the progressive frame header. Height comes before width,
        // both high byte first: 01 0E 01 E0 means 270 rows and 480 columns, returned as {480,
        // 270}.
        if (marker == 0xC0 || marker == 0xC2)
            return {byte(i + 7) << 8 | byte(i + 8), byte(i + 5) << 8 | byte(i + 6)};
        // The length counts its own two bytes but not the marker's two, so a segment of length 16
        // moves the position on by 18.
        i += 2 + (byte(i + 2) << 8 | byte(i + 3));
    }
    return {0, 0};
}

// One factor serves both sides. 30000 / 27 gives 1112 rows, too many, while 28 gives 1071.4,
// rounded up to 1072. For 16000 x 1000 the width decides: 8 gives 2000 columns, 9 gives 1778, and
// the height becomes 112.
TEST_F(ProjectSafetyTest, FramesForPhonesStayWithinFullHd) {
    struct {
        int width, height;
        std::pair<int, int> frame;
    } cases[] = {
        {1920, 1080, {480, 270}},      // the usual factor of 4
        {30000, 30000, {1072, 1072}},  // 28: the first whole factor that fits 1080 rows
        {16000, 1000, {1778, 112}},    // 9 for the width (the host rounds a part pixel up)
    };
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    float step = 0;
    for (const auto& c : cases) {
        activeComp().comp->width = c.width;
        activeComp().comp->height = c.height;
        // Counted before the move, because frames of the earlier sizes stay in the phone's list;
        // once the count has grown, the last frame is one sent for this size.
        size_t before = phone.frameCount();
        phone.move({++step, 0, 0, 0, 0, 0});
        pass();
        ASSERT_TRUE(lmv_test::eventually([&] { return phone.frameCount() > before; }));
        EXPECT_EQ(jpegSize(phone.frames().back()), c.frame) << c.width << "x" << c.height;
    }
}

}  // namespace

namespace {

TEST_F(ProjectSafetyTest, APhoneThatLeavesIsTheOneNamed) {
    auto& anna = connectPhone("127.0.0.2", "Anna");
    connectPhone("127.0.0.3", "Ben");
    int annaFd = -1;
    // Looks up the server's own descriptor for the connection, which is the number the log line
    // carries, and it has to be read while the phone is still listed. Ben stays connected, so a
    // line that named the wrong client would not match.
    for (const ClientInfo& c : server().snapshotClients())
        if (std::string(c.name) == "Anna") annaFd = c.fd;
    lmv_platform::LogCapture log;
    disconnectPhone(anna);
    EXPECT_TRUE(log.contains("[LMV] Client left (fd=" + std::to_string(annaFd) +
                             ", ip=127.0.0.2, name=Anna)"))
        << lmv_test::logText(log);
}

}  // namespace

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "discovery/mdns_message.h"
#include "mdns_browse.h"
#include "mjpeg_reader.h"

namespace {

TEST(PhoneSimulatorDiscovery, ReadsTheResponderAnswer) {
    // The responder's own answer, as the phone receives it.
    auto names = lmv_mdns::serviceNames("Lumivane - After Effects", "lmv-ae-PC");
    lmv_mdns::Bytes answer = lmv_mdns::buildResponse(
        names, 8254, {{"app", "aftereffects"}, {"controlPort", "8255"}}, "192.168.1.20", false);
    std::vector<FoundService> found;
    readServiceRecords(answer.data(), answer.size(), &found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].instance, "Lumivane - After Effects");
    EXPECT_EQ(found[0].port, 8254);
    EXPECT_EQ(found[0].host, "lmv-ae-PC.local");
    EXPECT_EQ(found[0].address, "192.168.1.20");
    EXPECT_EQ(found[0].controlPort, "8255");
    EXPECT_EQ(found[0].app, "aftereffects");
}

TEST(PhoneSimulatorDiscovery, FollowsCompressedNamesAndStopsOnLoops) {
    auto read = [](const char* file) {
        std::ifstream in(std::string(LMV_SOURCE_DIR) + "/fuzz/corpus/mdns_answer/" + file,
                         std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<FoundService> found;
        readServiceRecords(bytes.data(), bytes.size(), &found);
        return found;
    };
    auto compressed = read("compressed");
    ASSERT_EQ(compressed.size(), 1u);
    EXPECT_EQ(compressed[0].instance, "Lumivane - After Effects");
    EXPECT_EQ(compressed[0].port, 8254);
    EXPECT_TRUE(read("pointer_loop").empty());
}

TEST(PhoneSimulatorStream, FrameTimestampsComeFromTheJpegComment) {
    std::string stamped = std::string("\xFF\xD8\xFF\xFE\x00\x0A", 6) + "lmv-t=123456" + "\xFF\xD9";
    EXPECT_EQ(frameTimestamp(stamped), 123456u);
    EXPECT_EQ(frameTimestamp(std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)), 0u);
    EXPECT_EQ(frameTimestamp(""), 0u);
}

}  // namespace

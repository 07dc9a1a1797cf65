#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "discovery/mdns_message.h"
#include "hand_held_path.h"
#include "mdns_browse.h"
#include "mjpeg_reader.h"
#include "support/run_command.h"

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

namespace {

// The tools as a new user meets them: bad words are usage errors that name them, before
// anything is sent; help goes to standard output.
std::string quoted(const std::string& program) {
    return "'" + program + "'";
}

TEST(PhoneSimulatorCommandLine, BadArgumentsAreUsageErrorsNamingTheWord) {
    struct {
        const char* args;
        const char* named;
    } cases[] = {
        {"record begin", "'begin'"},
        {"record", "record needs single, start or stop"},
        {"timeline seek abc", "'abc'"},
        {"timeline seek", "timeline seek needs SECONDS"},
        {"timeline rewind", "'rewind'"},
        {"timeline play now", "'now'"},
        {"lens --zoom big", "'big'"},
        {"lens --zoom", "--zoom needs a value"},
        {"lens --dof maybe", "'maybe'"},
        {"invert yaw", "'yaw'"},
        {"stream --frames -3", "'-3'"},
        {"stream --frames 2.5", "'2.5'"},
        {"move --seconds abc", "'abc'"},
        {"move --path spin", "'spin'"},
        {"move --rate 0", "'0'"},
        {"motion --path zigzag", "'zigzag'"},
        {"pair --code 12", "'12'"},  // refused before it costs one of the server's attempts
        {"pair --code 12345", "'12345'"},
        {"pair", "pair needs --code NNNN"},
        {"stream --bogus 1", "stream has no option --bogus"},
        {"cameras extra", "'extra'"},
        {"--bogus info", "unknown option --bogus"},
        {"--server 127.0.0.1:99999 info", "'99999'"},
        {"--source nowhere info", "'nowhere'"},
        {"fly", "unknown command: fly"},
    };
    for (const auto& c : cases) {
        // A closed port: anything that reached the network would fail with status 1.
        std::string line = quoted(LMV_PHONE_BINARY) + " --server 127.0.0.1:1 " + c.args + " 2>&1";
        lmv_test::CommandResult result = lmv_test::runCommand(line);
        EXPECT_EQ(result.exitCode, 2) << c.args << "\n" << result.output;
        EXPECT_NE(result.output.find(c.named), std::string::npos) << c.args << "\n"
                                                                  << result.output;
    }
}

TEST(PhoneSimulatorCommandLine, ServerTakesANameAndSaysWhenItFindsNothing) {
    lmv_test::CommandResult named =
        lmv_test::runCommand(quoted(LMV_PHONE_BINARY) + " --server localhost:1 info 2>&1");
    EXPECT_EQ(named.exitCode, 1) << named.output;
    EXPECT_NE(named.output.find("127.0.0.1:1"), std::string::npos)
        << "the name was looked up: " << named.output;
    lmv_test::CommandResult unknown = lmv_test::runCommand(
        quoted(LMV_PHONE_BINARY) + " --server no-such-computer.invalid info 2>&1");
    EXPECT_EQ(unknown.exitCode, 1) << unknown.output;
    EXPECT_NE(unknown.output.find("cannot find the computer 'no-such-computer.invalid'"),
              std::string::npos)
        << unknown.output;
}

TEST(PhoneSimulatorCommandLine, EveryProgramsHelpGoesToStandardOutput) {
    for (const char* program : {LMV_PHONE_BINARY, LMV_SERVE_BINARY, LMV_HOSTSIM_BINARY}) {
        lmv_test::CommandResult help =
            lmv_test::runCommand(quoted(program) + " --help 2>/dev/null");
        EXPECT_EQ(help.exitCode, 0) << program;
        EXPECT_EQ(help.output.find("usage: "), 0u) << program << "\n" << help.output;
        lmv_test::CommandResult wrong =
            lmv_test::runCommand(quoted(program) + " --frobnicate 2>&1 >/dev/null");
        EXPECT_EQ(wrong.exitCode, 2) << program;
        EXPECT_NE(wrong.output.find("--frobnicate"), std::string::npos)
            << program << " names the unknown option: " << wrong.output;
    }
}

TEST(PhoneSimulatorPaths, EveryTakeStartsAtTheRestingAim) {
    for (const char* path : {"orbit", "pan", "push"}) {
        std::array<float, 6> start = handHeldPath(path, 0, 5);
        for (int i = 0; i < 3; ++i) EXPECT_LT(std::fabs(start[i]), 1.5f) << path << " angle " << i;
        for (int i = 3; i < 6; ++i) EXPECT_LT(std::fabs(start[i]), 8.0f) << path << " offset " << i;
    }
}

}  // namespace

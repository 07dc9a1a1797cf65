/*
 * Checks the phone simulator at two levels. Its parsing, path and bad-network code is called
 * directly with input made in the test, while its command line is run as a real process and judged
 * by exit status and printed text. The discovery tests feed bytes to readServiceRecords and look
 * at the services it collects. The bad-network tests hand datagrams to an ImpairedLink and examine
 * what its callback receives, which is complete only once the link has been destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>

#include "discovery/mdns_message.h"
#include "hand_held_path.h"
#include "impaired_link.h"
#include "mdns_browse.h"
#include "mjpeg_reader.h"
#include "platform/clock.h"
#include "support/run_command.h"

namespace {

TEST(PhoneSimulatorDiscovery, ReadsTheResponderAnswer) {
    // The responder's own answer, as the phone receives it.
    auto names = lmv_mdns::serviceNames("Lumivane - After Effects", "lmv-ae-PC");
    // The answer is built by the responder's own code and read by the phone's, so a change to the
    // message format on one side alone shows up here. Both ports are checked: 8254 is read as a
    // number, controlPort stays text.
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
        // The extra parentheses keep this from being parsed as a function declaration. A file that
        // could not be opened gives no bytes and so no services, which the size check on the first
        // file would catch.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<FoundService> found;
        readServiceRecords(bytes.data(), bytes.size(), &found);
        return found;
    };
    auto compressed = read("compressed");
    ASSERT_EQ(compressed.size(), 1u);
    EXPECT_EQ(compressed[0].instance, "Lumivane - After Effects");
    EXPECT_EQ(compressed[0].port, 8254);
    // A name whose compression pointers lead back to themselves never ends, so the reader has to
    // give up on it; without such a stop this call would hang rather than fail.
    EXPECT_TRUE(read("pointer_loop").empty());
}

TEST(PhoneSimulatorStream, FrameTimestampsComeFromTheJpegComment) {
    // The explicit length 6 matters: the bytes contain a zero, and without it the string would end
    // there. The same goes for the 10 bytes below, a picture with no comment, whose timestamp is 0
    // like that of empty input.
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
    // Each case pairs the words given to the program with the text its message must contain, so an
    // error that is merely general does not pass.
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
        // The case's words come after the default --server, so the case with port 99999 gives the
        // option a second time and the later value must still be checked. The message is expected
        // on either stream, hence 2>&1.
        lmv_test::CommandResult result = lmv_test::runCommand(line);
        EXPECT_EQ(result.exitCode, 2) << c.args << "\n" << result.output;
        EXPECT_NE(result.output.find(c.named), std::string::npos) << c.args << "\n"
                                                                  << result.output;
    }
}

TEST(PhoneSimulatorCommandLine, ServerTakesANameAndSaysWhenItFindsNothing) {
    lmv_test::CommandResult named =
        lmv_test::runCommand(quoted(LMV_PHONE_BINARY) + " --server localhost:1 info 2>&1");
    // Status 1, not 2: the words were accepted and only the connection failed. The numeric address
    // in the message can come only from looking up localhost.
    EXPECT_EQ(named.exitCode, 1) << named.output;
    EXPECT_NE(named.output.find("127.0.0.1:1"), std::string::npos)
        << "the name was looked up: " << named.output;
    // The .invalid ending is reserved and never names a real computer, so the lookup fails on
    // every network.
    lmv_test::CommandResult unknown = lmv_test::runCommand(
        quoted(LMV_PHONE_BINARY) + " --server no-such-computer.invalid info 2>&1");
    EXPECT_EQ(unknown.exitCode, 1) << unknown.output;
    EXPECT_NE(unknown.output.find("cannot find the computer 'no-such-computer.invalid'"),
              std::string::npos)
        << unknown.output;
}

TEST(PhoneSimulatorCommandLine, EveryProgramsHelpGoesToStandardOutput) {
    for (const char* program : {LMV_PHONE_BINARY, LMV_SERVE_BINARY, LMV_HOSTSIM_BINARY}) {
        // Standard error is thrown away, so help printed there would leave the output empty; find
        // must return 0, meaning the text starts with the usage line.
        lmv_test::CommandResult help =
            lmv_test::runCommand(quoted(program) + " --help 2>/dev/null");
        EXPECT_EQ(help.exitCode, 0) << program;
        EXPECT_EQ(help.output.find("usage: "), 0u) << program << "\n" << help.output;
        // The order of the redirections counts: standard error is first pointed at the pipe, then
        // standard output is discarded. Reversed, both would be lost and the message could not be
        // checked.
        lmv_test::CommandResult wrong =
            lmv_test::runCommand(quoted(program) + " --frobnicate 2>&1 >/dev/null");
        EXPECT_EQ(wrong.exitCode, 2) << program;
        EXPECT_NE(wrong.output.find("--frobnicate"), std::string::npos)
            << program << " names the unknown option: " << wrong.output;
    }
}

TEST(PhoneSimulatorPaths, EveryTakeStartsAtTheRestingAim) {
    for (const char* path : {"orbit", "pan", "push"}) {
        // Time 0 is the start of the take. The limits are small but not zero, so a path may begin
        // with a slight sway but not with a jump away from rest.
        std::array<float, 6> start = handHeldPath(path, 0, 5);
        for (int i = 0; i < 3; ++i) EXPECT_LT(std::fabs(start[i]), 1.5f) << path << " angle " << i;
        for (int i = 3; i < 6; ++i) EXPECT_LT(std::fabs(start[i]), 8.0f) << path << " offset " << i;
    }
}

}  // namespace

namespace {

// What a bad network made on purpose does to the datagrams handed to it, in order of sending.
std::vector<std::string> through(const Impairment& impairment, int count) {
    // The mutex and the list are declared outside the link's scope so that they outlive it: the
    // callback still uses both while the link is being destroyed.
    std::mutex lock;
    std::vector<std::string> sent;
    {
        ImpairedLink link(impairment, [&](const std::string& d) {
            std::lock_guard guard(lock);
            sent.push_back(d);
        });
        for (int i = 0; i < count; ++i) link.offer(std::to_string(i));
    }  // the destructor sends what is still held back
    return sent;
}

TEST(PhoneSimulatorBadNetwork, DropsAndReordersExactlyTheShareAskedFor) {
    Impairment drop;
    drop.dropPercent = 5;
    std::vector<std::string> kept = through(drop, 200);
    // Datagrams are numbered from 0, so the twentieth one carries the text 19. That one is dropped
    // and 20 passes, which shows the loss is evenly spaced and not random; 200 / 20 = 10 are lost
    // in all.
    EXPECT_EQ(kept.size(), 190u) << "5 % of 200, evenly: one in twenty";
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "19"), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "20"), 1);

    Impairment reorder;
    reorder.reorderPercent = 10;
    std::vector<std::string> order = through(reorder, 25);
    EXPECT_EQ(order.size(), 25u) << "nothing lost";
    // The tenth datagram, 9, is held until 10 has gone, giving 8, 10, 9, 11; the twentieth does
    // the same, giving 20, 19, 21. The order is exact, so these checks can name positions.
    EXPECT_EQ(order[8], "8");
    EXPECT_EQ(order[9], "10") << "every tenth goes after its successor";
    EXPECT_EQ(order[10], "9");
    EXPECT_EQ(order[19], "20");
    EXPECT_EQ(order[20], "19");
    EXPECT_EQ(order[21], "21");
}

TEST(PhoneSimulatorBadNetwork, DelayedDatagramsAllArriveHeldBackByWhatWasAsked) {
    Impairment slow;
    slow.delayMs = 20;
    slow.jitterMs = 5;  // 20 to 35 ms in all
    std::mutex lock;
    std::vector<uint64_t> heldMicros;
    uint64_t offered = 0;
    {
        ImpairedLink link(slow, [&](const std::string& d) {
            std::lock_guard guard(lock);
            // Each datagram's text is the time it was offered, so the time it was held is worked
            // out here without a table of send times.
            heldMicros.push_back(lmv_platform::monotonicMicroseconds() - std::stoull(d));
        });
        for (int i = 0; i < 50; ++i) {
            offered = lmv_platform::monotonicMicroseconds();
            link.offer(std::to_string(offered));
        }
    }
    ASSERT_EQ(heldMicros.size(), 50u);
    // Only the lower bound is checked, since a busy machine may deliver later than 35 ms but must
    // not deliver before 20.
    for (uint64_t held : heldMicros) EXPECT_GE(held, 20'000u);
    // minmax_element returns iterators, and reading them needs a list that is not empty; the
    // ASSERT on the size guarantees that.
    auto [least, most] = std::minmax_element(heldMicros.begin(), heldMicros.end());
    EXPECT_GE(*most - *least, 5'000u) << "the jitter spreads them over up to 15 ms";
}

}  // namespace

// The real responder, inside lumivane-serve in a "computer" namespace, met by real clients
// in a "phone" namespace on the same private LAN: python-zeroconf and dig.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/eventually.h"
#include "support/lan_peer.h"
#include "support/temp_folder.h"

namespace {

class DiscoveryLanTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!lan.ready()) GTEST_SKIP() << lan.reason();
        if (!lmv_test::programAvailable("dig")) GTEST_SKIP() << "dig is not installed";
        if (lmv_test::runCommand("/usr/bin/python3 -c 'import zeroconf' 2>/dev/null").exitCode)
            GTEST_SKIP() << "python3-zeroconf is not installed";
        serverLog = temp / "serve.out";
        auto started = lan.runOnServer("APPDATA='" + temp.path().string() +
                                       "' LMV_LOG=off " LMV_SERVE_BINARY
                                       " --port 18254 --motion-port 18255 >'" +
                                       serverLog.string() + "' 2>&1 & echo $!");
        serverPid = std::atoi(started.output.c_str());
        ASSERT_GT(serverPid, 0);
        ASSERT_TRUE(lmv_test::eventually(
            [&] { return log().find("Pairing code:") != std::string::npos; }, 5000))
            << log();
    }
    void TearDown() override {
        if (serverPid > 0) kill(serverPid, SIGKILL);
    }

    std::string log() const { return lmv_test::readFile(serverLog); }
    std::string dig(const std::string& extra) {
        return lan
            .run("dig " + extra + " @" + lan.serverAddress() +
                 " -p 5353 _lumivane._tcp.local PTR +time=2 +tries=1 +norecurse 2>&1")
            .output;
    }

    lmv_test::LanPeer lan{true};
    lmv_test::TempFolder temp;
    std::filesystem::path serverLog;
    int serverPid = 0;
};

TEST_F(DiscoveryLanTest, ZeroconfFindsTheServiceAndSeesItGo) {
    auto browseOut = temp / "browse.out";
    lan.run("/usr/bin/python3 " LMV_SOURCE_DIR "/tests/discovery/browse.py " + lan.phoneAddress() +
            " 12 >'" + browseOut.string() + "' 2>&1 &");
    std::string name = "Lumivane - After Effects._lumivane._tcp.local.";
    ASSERT_TRUE(lmv_test::eventually(
        [&] { return lmv_test::readFile(browseOut).find("added " + name) != std::string::npos; },
        8000))
        << lmv_test::readFile(browseOut) << log();
    std::string added = lmv_test::readFile(browseOut);
    EXPECT_NE(added.find("port=18254 addresses=" + lan.serverAddress() +
                         " txt=app=aftereffects,controlPort=18255"),
              std::string::npos)
        << added;

    kill(serverPid, SIGTERM);  // goodbyes
    EXPECT_TRUE(lmv_test::eventually(
        [&] { return lmv_test::readFile(browseOut).find("removed " + name) != std::string::npos; },
        4000))
        << lmv_test::readFile(browseOut);
    EXPECT_TRUE(
        lmv_test::eventually([&] { return log().find("stopping") != std::string::npos; }, 2000));
}

TEST_F(DiscoveryLanTest, DigsLegacyUnicastQueryGetsAnAnswerWithItsOwnId) {
    std::string answer = dig("");
    // dig itself rejects a reply whose ID or question does not match its query.
    EXPECT_NE(answer.find("status: NOERROR"), std::string::npos) << answer;
    EXPECT_NE(answer.find("ANSWER: 4"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Lumivane\\032-\\032After\\032Effects._lumivane._tcp.local."),
              std::string::npos)
        << answer;
    // dig prints the cache-flush class as unknown, so SRV data comes raw: priority 0,
    // weight 0, port 18254 (0x474E), then the host name.
    EXPECT_NE(answer.find("SRV \\# 23 00000000474E"), std::string::npos) << answer;
    EXPECT_NE(answer.find("TXT \"app=aftereffects\" \"controlPort=18255\""), std::string::npos)
        << answer;
    EXPECT_NE(answer.find(lan.serverAddress()), std::string::npos) << answer;
}

TEST_F(DiscoveryLanTest, AQueryFromOffEveryLocalSubnetGetsNoAnswer) {
    // The phone also holds an address off our subnet, and we have a route back to it: only
    // the subnet rule keeps the responder silent.
    lan.run(
        "ip addr add 192.0.2.5/32 dev $(ip -o link show | awk -F': ' '/lmvp/ {print $2}' | "
        "cut -d@ -f1)");
    lan.runOnServer("ip route add 192.0.2.5/32 via " + lan.phoneAddress());
    std::string answer = dig("-b 192.0.2.5");
    EXPECT_EQ(answer.find("ANSWER: 4"), std::string::npos) << answer;
    EXPECT_NE(answer.find("timed out"), std::string::npos) << answer;
    EXPECT_NE(dig("").find("ANSWER: 4"), std::string::npos) << "the subnet's own address is";
}

}  // namespace

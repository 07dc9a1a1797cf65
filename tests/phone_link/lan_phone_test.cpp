// A phone on the LAN (another network namespace, a private address) meets the access gate.
#include <gtest/gtest.h>

#include <cstdio>

#include "phone_link/network_arrivals.h"
#include "phone_link/server_fixture.h"
#include "platform/clock.h"
#include "support/eventually.h"
#include "support/http_client.h"
#include "support/lan_peer.h"

namespace {

using lmv_test::ServerTest;

// Runs the server fixture with a second network namespace as the phone. Its requests arrive from
// an address other than loopback, so the gate asks for pairing even when they carry no browser
// headers.
class LanPhoneTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        // Where the namespace cannot be set up, the tests are skipped with the reason instead of
        // failing.
        if (!phone.ready()) GTEST_SKIP() << phone.reason();
    }

    // curl from the phone: prints the whole answer, headers included.
    std::string curl(const std::string& arguments) {
        // A stream does not end by itself, so the time limit makes curl stop after two seconds.
        // The trailing true hides curl's exit status, which leaves the printed answer as the only
        // thing to judge.
        return phone.run("curl -s -i --max-time 2 " + arguments + " 2>/dev/null || true").output;
    }
    // The single quotes keep the shell from interpreting ? and & in a query, so a path must not
    // contain a single quote itself.
    std::string url(const std::string& path) {
        return "'http://" + phone.serverAddress() + ":" + std::to_string(port) + path + "'";
    }

    lmv_test::LanPeer phone;
};

const std::string kPairFirst =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
    "{\"error\":\"pair\",\"message\":\"Pair this phone first: enter the code shown in the "
    "Lumivane panel.\"}";

TEST_F(LanPhoneTest, AnInfoRequestCarriesAnUnpairedPhoneNowhereElse) {
    // GET /info is ungated; a control path smuggled into its headers used to choose the
    // handler, so an unpaired phone could drive the timeline, record, or read the cameras.
    for (const char* smuggled : {"POST /timeline", "POST /record", "POST /camera", "POST /register",
                                 "GET /cameras", "GET /invert?pitch=1"}) {
        // With --data curl would send a POST, so -X GET keeps the request line at GET /info. The
        // body carries a field for each of the POST handlers, so a request sent to the wrong one
        // would leave something pending below.
        std::string answer = curl(std::string("-X GET -H 'X: ") + smuggled +
                                  "' --data '{\"action\":\"play\",\"mode\":\"start\","
                                  "\"zoom\":5,\"deviceName\":\"x\"}' " +
                                  url("/info"));
        // For GET /cameras this is the check that counts, since reading the list leaves no trace
        // in the server.
        EXPECT_NE(answer.find("{\"service\":\"lumivane\""), std::string::npos) << smuggled;
        EXPECT_NE(answer.find("\"paired\":false}"), std::string::npos) << smuggled;
    }
    EXPECT_FALSE(server.hasTimelineAction());
    EXPECT_FALSE(server.hasRecordCommand());
    EXPECT_FALSE(server.hasCameraSample());
    EXPECT_FALSE(server.hasRegistration());
    bool pitch, pan, roll;
    getInvertFlags(&pitch, &pan, &roll);
    EXPECT_FALSE(pitch);
}

// Follows one phone from refusal to pairing. The requests before and after pairing are the same,
// so their order is what gives the later answers meaning.
TEST_F(LanPhoneTest, AnUnpairedPhoneMustPairFirst) {
    EXPECT_EQ(curl(url("/cameras")), kPairFirst);
    EXPECT_EQ(curl("-X POST --data '{\"zoom\":5}' " + url("/camera")), kPairFirst);
    EXPECT_FALSE(server.hasCameraSample());
    EXPECT_EQ(curl(url("/stream?deviceName=Lan")), kPairFirst);
    // A refused stream must not be counted as a client.
    EXPECT_EQ(server.clientCount(), 0);
    EXPECT_TRUE(SecurityStore::instance().isPhoneWaiting());

    // The value of paired depends on who asks: a loopback request gets true, while this address
    // gets false until it has paired.
    std::string info = curl(url("/info"));
    EXPECT_NE(info.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\"paired\":false}"), std::string::npos) << info;

    // The answer names the code as the error and not the missing pairing, so /pair is reachable
    // for an unpaired phone.
    std::string wrong = curl("-X POST --data '{\"code\":\"x\"}' " + url("/pair"));
    EXPECT_NE(wrong.find("\"error\":\"code\""), std::string::npos) << wrong;

    std::string code = SecurityStore::instance().currentCode();
    std::string paired = curl("-X POST --data '{\"code\":\"" + code +
                              "\",\"deviceName\":\"Lan phone\"}' " + url("/pair"));
    EXPECT_NE(paired.find("{\"ok\":true,\"key\":\""), std::string::npos) << paired;
    EXPECT_TRUE(log.contains("[LMV Pair] Lan phone paired (" + phone.phoneAddress() + ")"));

    EXPECT_NE(curl(url("/info")).find("\"paired\":true}"), std::string::npos);
    // The requests after pairing carry no key or code. The server recognises the phone by its
    // address.
    EXPECT_EQ(curl(url("/cameras")).substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(curl("-X POST --data '{\"zoom\":5}' " + url("/camera")).substr(0, 15),
              "HTTP/1.1 200 OK");
    EXPECT_TRUE(server.hasCameraSample());
    // The output is dropped because only the log line with the phone's address matters.
    curl(url("/stream?deviceName=Lan"));  // curl's time-out ends it
    EXPECT_TRUE(log.contains("ip=" + phone.phoneAddress()));
}

TEST_F(LanPhoneTest, AKeyAuthorizesThePhoneAgainAfterARestart) {
    std::string code = SecurityStore::instance().currentCode();
    std::string paired = curl("-X POST --data '{\"code\":\"" + code + "\"}' " + url("/pair"));
    size_t at = paired.find("\"key\":\"");
    ASSERT_NE(at, std::string::npos) << paired;
    // The marker "key":" is 7 characters long, so the key starts right after it and is 32
    // characters long.
    std::string key = paired.substr(at + 7, 32);

    server.stop();
    // Starting on the same port keeps the addresses built by url valid. A result of 0 means that
    // the start failed.
    port = server.start(port);
    ASSERT_NE(port, 0);
    EXPECT_EQ(curl(url("/cameras")), kPairFirst) << "each run starts unauthorized";
    // The key outlives the run although the authorization does not. The answer to a known key is a
    // bare ok without a new key.
    std::string again = curl("-X POST --data '{\"key\":\"" + key + "\"}' " + url("/pair"));
    EXPECT_NE(again.find("{\"ok\":true}"), std::string::npos) << again;
    EXPECT_EQ(curl(url("/cameras")).substr(0, 15), "HTTP/1.1 200 OK");
}

}  // namespace

namespace {

TEST(AdvertisedControlPort, ARestartAnnouncesOnlyAPortGivenInThisRun) {
    lmv_test::LanPeer phone;
    if (!phone.ready()) GTEST_SKIP() << phone.reason();
    if (!lmv_test::programAvailable("dig")) GTEST_SKIP() << "dig is not installed";
    // Our side needs a way toward a router for the responder to find its LAN address.
    phone.runOnServer("ip route add default via " + phone.phoneAddress());
    MJPEGServer server;
    // The TXT record of this server's announcement (another test's responder may answer on
    // the same address while tests run side by side: its answer names another port). dig
    // shows the SRV record, whose class has the cache-flush bit, as hex: priority and weight
    // 0, then the port.
    auto txt = [&] {
        // The port is printed as four hex digits after eight zeros for priority and weight. Port
        // 8254 is 203E in hex, so the text to look for would be 00000000203E.
        char srv[32];
        std::snprintf(srv, sizeof srv, "00000000%04X", static_cast<unsigned>(server.port()));
        std::string answer;
        // Asks again until the answer names this server's port, because an announcement may take a
        // while to appear and other responders may answer first.
        lmv_test::eventually(
            [&] {
                answer = phone
                             .run("dig @" + phone.serverAddress() +
                                  " -p 5353 _lumivane._tcp.local PTR +time=2 +tries=3 "
                                  "+norecurse 2>&1")
                             .output;
                return answer.find(srv) != std::string::npos;
            },
            8000);
        // Returns everything from the first TXT onwards, or an empty string if there is none.
        size_t at = answer.find("TXT");
        return at == std::string::npos ? std::string() : answer.substr(at);
    };
    ASSERT_NE(server.start(0), 0);
    // Set after the start, so the running announcement has to pick up the new value.
    server.setControlPort(18255);
    EXPECT_NE(txt().find("\"controlPort=18255\""), std::string::npos);
    server.stop();

    // The same server object starts again without a new setControlPort, so a port remembered from
    // the first run would show up here.
    ASSERT_NE(server.start(0), 0);
    std::string beforeSet = txt();
    // This must come before the check that controlPort is absent, which an empty answer would pass
    // as well.
    EXPECT_NE(beforeSet.find("\"app=aftereffects\""), std::string::npos) << beforeSet;
    EXPECT_EQ(beforeSet.find("controlPort"), std::string::npos)
        << "the last run's port is not this run's: " << beforeSet;
    server.setControlPort(18266);
    EXPECT_NE(txt().find("\"controlPort=18266\""), std::string::npos);
}

}  // namespace

namespace {

// The doctor's record of what came from the network: each kind of turning away with its
// reason, and getting in once paired; nothing of this computer's own requests.
TEST_F(LanPhoneTest, WhatTheNetworkSentIsTalliedWithWhyItWasTurnedAway) {
    NetworkArrivals& arrivals = networkArrivals();
    // The tallies belong to the process and not to the fixture, so counts from earlier tests have
    // to be cleared first.
    arrivals.clearForTesting();
    // Cuts out one kind's part of the JSON, from its name to the first closing brace. This works
    // as long as that part contains no nested object.
    auto tally = [&](const char* kind) {
        std::string json = arrivals.json(lmv_platform::monotonicMilliseconds());
        size_t at = json.find(std::string("\"") + kind + "\":");
        return json.substr(at, json.find('}', at) - at);
    };
    auto has = [&](const char* kind, const std::string& part) {
        return tally(kind).find(part) != std::string::npos;
    };
    // This computer's own requests are not the network's.
    lmv_test::exchange(port, "GET /cameras HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(has("requests", "\"accepted\":0,\"refused\":0,\"lastFrom\":null"))
        << tally("requests");

    EXPECT_EQ(curl(url("/cameras")), kPairFirst);
    EXPECT_TRUE(has("requests", "\"lastRefusedFrom\":\"" + phone.phoneAddress() + "\""))
        << tally("requests");
    EXPECT_TRUE(has("requests", "\"lastRefusal\":\"not paired\""));

    // A failed pairing attempt is tallied as a refusal too, and its reason replaces "not paired"
    // as the last one.
    curl("-X POST --data '{\"code\":\"x\"}' " + url("/pair"));
    EXPECT_TRUE(has("requests", "\"lastRefusal\":\"wrong code\"")) << tally("requests");

    std::string paired =
        curl("-X POST --data '{\"code\":\"" + SecurityStore::instance().currentCode() +
             "\",\"deviceName\":\"Lan phone\"}' " + url("/pair"));
    size_t keyAt = paired.find("\"key\":\"");
    ASSERT_NE(keyAt, std::string::npos) << paired;
    // Kept for the end of the test, where it is presented after the phone has been forgotten.
    std::string key = paired.substr(keyAt + 7, 32);
    EXPECT_EQ(curl(url("/cameras")).substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_TRUE(has("requests", "\"lastFrom\":\"" + phone.phoneAddress() + "\""))
        << tally("requests");

    // This withdraws the access just gained. The same request is then refused as "forgotten",
    // which keeps a phone that had once paired apart from one that had not.
    SecurityStore::instance().forgetAllPhones();
    EXPECT_EQ(curl(url("/cameras")), kPairFirst);
    EXPECT_TRUE(has("requests", "\"lastRefusal\":\"forgotten\"")) << tally("requests");
    // The refusal just before also ended as "forgotten". Clearing the tallies ensures that the
    // count of 1 and the reason below come from the old key alone.
    arrivals.clearForTesting();
    curl("-X POST --data '{\"key\":\"" + key + "\"}' " + url("/pair"));
    EXPECT_TRUE(has("requests", "\"refused\":1")) << tally("requests");
    EXPECT_TRUE(has("requests", "\"lastRefusal\":\"forgotten\""))
        << "its old key is no longer known";
    // This test sends only HTTP requests, so refusals among them must not spill over into the
    // datagram tally.
    EXPECT_TRUE(has("datagrams", "\"accepted\":0,\"refused\":0"));
}

}  // namespace

/*
 * Fills a DoctorFacts by hand and checks the JSON text doctorJson makes of it, first whole and
 * then, with advertising off and the policy reset, by searching for fragments. Both checks use the
 * same facts object, so the second keeps the interfaces and announced list of the first.
 */
#include "web_tools/connection_doctor.h"

#include <gtest/gtest.h>

namespace {

using lmv_platform::FirewallPermission;
using lmv_platform::InterfaceAddress;
using lmv_platform::NetworkProfile;

// The casts come before the shifts because 192 << 24 does not fit an int. ipv4(192, 168, 1, 20)
// gives 0xC0A80114.
uint32_t ipv4(int a, int b, int c, int d) {
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(c) << 8 | static_cast<uint32_t>(d);
}

TEST(ConnectionDoctor, TheReportNamesEachAddressAndWhetherDiscoveryAnnouncesIt) {
    lmv_web_tools::DoctorFacts facts;
    facts.interfaces = {{"lo", ipv4(127, 0, 0, 1), 0, true},
                        {"wlan0", ipv4(192, 168, 1, 20), 0, false},
                        {"tun0", ipv4(10, 8, 0, 2), 0, false},
                        {"eth0", ipv4(169, 254, 7, 9), 0, false}};
    facts.announced = {"192.168.1.20"};
    facts.serverRunning = facts.advertising = true;
    facts.port = 8254;
    facts.controlPort = 8255;
    // The members of this object are expected at the report's top level, without its outer braces.
    facts.arrivalsJson = "{\"requests\":{\"accepted\":1},\"datagrams\":{\"accepted\":0}}";
    facts.policy = {NetworkProfile::Public, FirewallPermission::Blocked};
    EXPECT_EQ(lmv_web_tools::doctorJson(facts),
              "{\"addresses\":[{\"address\":\"192.168.1.20\",\"interface\":\"wlan0\","
              "\"announced\":true,\"reachable\":true},{\"address\":\"10.8.0.2\",\"interface\":"
              "\"tun0\",\"announced\":false,\"reachable\":true},{\"address\":\"169.254.7.9\","
              "\"interface\":\"eth0\",\"announced\":false,\"reachable\":false}],"
              "\"serverRunning\":true,\"advertising\":true,\"port\":8254,\"controlPort\":8255,"
              "\"requests\":{\"accepted\":1},\"datagrams\":{\"accepted\":0},"
              "\"profile\":\"public\",\"firewall\":\"blocked\"}");

    // Without a responder, nothing is announced, whatever the addresses would be.
    facts.advertising = false;
    // A default policy must read as unknown for both profile and firewall.
    facts.policy = {};
    std::string quiet = lmv_web_tools::doctorJson(facts);
    EXPECT_EQ(quiet.find("\"announced\":true"), std::string::npos) << quiet;
    EXPECT_NE(quiet.find("\"profile\":\"unknown\",\"firewall\":\"unknown\""), std::string::npos);
}

}  // namespace

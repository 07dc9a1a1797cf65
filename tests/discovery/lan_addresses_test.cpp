/*
 * Pins down which of a computer's IPv4 addresses are listed for the local network, in what order,
 * and how its mDNS host label is built. The list tests feed canned answers through lookups(), so
 * the machine's own network does not affect them; the route lookup is asked of the real system.
 */
#include "discovery/lan_addresses.h"

#include <gtest/gtest.h>

#include <map>

#include "support/socket_user.h"

namespace {

TEST(PrivateIPv4, OnlyTheThreePrivateRanges) {
    struct {
        const char* address;
        bool isPrivate;
    } cases[] = {{"10.8.0.5", true},     {"172.15.0.9", false}, {"172.16.0.9", true},
                 {"172.31.0.9", true},   {"172.32.0.9", false}, {"192.168.1.20", true},
                 {"192.169.1.1", false}, {"127.0.0.1", false},  {"169.254.1.1", false},
                 {"8.8.8.8", false},     {"", false},           {"10", false},
                 {"fe80::1", false}};
    for (const auto& c : cases) EXPECT_EQ(isPrivateIPv4(c.address), c.isPrivate) << c.address;
}

// Routes as the system would answer them: destination -> local address.
AddressLookups lookups(std::map<std::string, std::string> routes,
                       std::vector<std::string> hostAddresses) {
    // Both tables are captured by value, so the lookups stay usable after the arguments are gone.
    // A missing destination gives an empty string, as localAddressToward does without a route.
    return {[routes](const std::string& to) {
                auto it = routes.find(to);
                return it == routes.end() ? std::string() : it->second;
            },
            [hostAddresses] { return hostAddresses; }};
}

TEST(LanAddresses, DefaultRouteFirstThenHostNameThenProbesWithoutDuplicates) {
    auto list = lanAddressesFrom(lookups({{"8.8.8.8", "192.168.1.20"},
                                          {"192.168.1.1", "192.168.1.20"},
                                          {"10.0.0.1", "10.0.0.7"},
                                          {"172.16.0.1", "8.8.4.4"}},
                                         {"127.0.1.1", "10.8.0.5", "192.168.1.20"}));
    EXPECT_EQ(list, (std::vector<std::string>{"192.168.1.20", "10.8.0.5", "10.0.0.7"}));
}

TEST(LanAddresses, APublicOnlyComputerListsItsDefaultRouteAddress) {
    // The default-route address may be public, but not loopback.
    EXPECT_EQ(lanAddressesFrom(lookups({{"8.8.8.8", "203.0.113.7"}}, {})),
              std::vector<std::string>{"203.0.113.7"});
    EXPECT_TRUE(lanAddressesFrom(lookups({{"8.8.8.8", "127.0.0.1"}}, {})).empty());
    EXPECT_TRUE(lanAddressesFrom(lookups({}, {})).empty()) << "no network at all";
}

TEST(LanAddresses, TheRouteLookupFindsNothingWithoutARoute) {
    lmv_test::SocketUser sockets;
    // The tests run in a namespace with loopback only: there is no default route.
    EXPECT_EQ(localAddressToward("8.8.8.8"), "");
    EXPECT_EQ(localAddressToward("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(localAddressToward("not an address"), "");
}

TEST(HostLabel, KeepsLettersAndDigits) {
    // Bytes other than ASCII letters and digits become hyphens, so the two UTF-8 bytes of é give
    // two. Names are cut at 40 bytes; with the 7-byte prefix that makes 47, within DNS's 63 per
    // label.
    EXPECT_EQ(mdnsHostLabelFor("WORK_PC.2"), "lmv-ae-WORK-PC-2");
    EXPECT_EQ(mdnsHostLabelFor(""), "lmv-ae-PC");
    EXPECT_EQ(mdnsHostLabelFor(std::string(50, 'a')), "lmv-ae-" + std::string(40, 'a'));
    EXPECT_EQ(mdnsHostLabelFor("Caf\xC3\xA9"), "lmv-ae-Caf--");
    EXPECT_EQ(mdnsHostLabel().rfind("lmv-ae-", 0), 0u);
}

}  // namespace

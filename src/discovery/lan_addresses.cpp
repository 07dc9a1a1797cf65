/*
 * Collects the computer's own IPv4 addresses by asking the system which one it would use toward
 * several destinations, and builds a host label from the computer name. lanAddresses hands the
 * real lookups to lanAddressesFrom, which alone decides on filtering and order, so those rules can
 * be run with made-up lookups.
 */
#include "discovery/lan_addresses.h"

#include <algorithm>
#include <cstdio>

#include "platform/net.h"

using namespace lmv_platform;

namespace {

// Where a home router usually sits: the route toward each finds the interface facing it.
const char* const kGatewayProbes[] = {"192.168.0.1",  "192.168.1.1",  "192.168.2.1",
                                      "192.168.50.1", "192.168.86.1", "192.168.178.1",
                                      "10.0.0.1",     "10.0.1.1",     "172.16.0.1"};
constexpr const char* kDefaultRouteProbe = "8.8.8.8";
constexpr uint16_t kDiscardPort = 9;
constexpr size_t kMaxLabelNameChars = 40;

}  // namespace

std::string localAddressToward(const std::string& destination) {
    SocketAddress target;
    if (!parseIpv4(destination, &target, kDiscardPort)) return {};
    SocketHandle s = openSocket(AddressFamily::IPv4, SocketType::Datagram);
    if (s == kInvalidSocket) return {};
    std::string text;
    SocketAddress local;
    unsigned char bytes[4];
    // Connecting a datagram socket makes the system pick a route and bind the local address that
    // goes with it, which is then read back.
    if (connectSocket(s, target) && localAddressOf(s, &local) && ipv4Bytes(local, bytes))
        text = formatIpv4(bytes);
    closeSocket(s);
    return text == "0.0.0.0" ? std::string() : text;
}

bool isPrivateIPv4(const std::string& address) {
    int a = 0, b = 0;
    if (std::sscanf(address.c_str(), "%d.%d", &a, &b) != 2) return false;
    return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

std::vector<std::string> lanAddressesFrom(const AddressLookups& lookups) {
    std::vector<std::string> list;
    auto add = [&](const std::string& address) {
        if (!address.empty() && isPrivateIPv4(address) &&
            std::find(list.begin(), list.end(), address) == list.end())
            list.push_back(address);
    };
    // The first find stays first, so the default route's address leads whenever it is private.
    add(lookups.routeToward(kDefaultRouteProbe));
    for (const std::string& address : lookups.hostNameAddresses()) add(address);
    for (const char* gateway : kGatewayProbes) add(lookups.routeToward(gateway));
    if (list.empty()) {
        std::string fallback = lookups.routeToward(kDefaultRouteProbe);
        if (!fallback.empty() && fallback.rfind("127.", 0) != 0) list.push_back(fallback);
    }
    return list;
}

std::vector<std::string> lanAddresses() {
    return lanAddressesFrom({localAddressToward, [] {
                                 std::string name = computerName();
                                 return name.empty() ? std::vector<std::string>()
                                                     : resolveIpv4(name);
                             }});
}

std::string mdnsHostLabelFor(const std::string& computerName) {
    std::string name = computerName.empty() ? "PC" : computerName;
    // Works byte by byte, so a character of several bytes becomes several dashes.
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '-';
    // With the seven characters of the prefix the label has at most 47, within the 63 DNS allows.
    if (name.size() > kMaxLabelNameChars) name.resize(kMaxLabelNameChars);
    return "lmv-ae-" + name;
}

std::string mdnsHostLabel() {
    return mdnsHostLabelFor(lmv_platform::computerName());
}

// Which local IPv4 addresses phones can reach this computer on, and its mDNS host label.
// Nothing here reports an error: a failed lookup contributes nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The local address the system's routing would use toward `destination` (a UDP connect
// sends nothing); empty when there is no route.
std::string localAddressToward(const std::string& destination);

// 10/8, 172.16/12 and 192.168/16 only; loopback and link-local are not private.
bool isPrivateIPv4(const std::string& address);

// The private LAN addresses, without duplicates: the default route's, the host name's, then
// the routes toward typical home-router addresses; when none is private, the default route's
// address unless it is loopback.
std::vector<std::string> lanAddresses();

// The same, from the given lookups (the order and the rules above are all that is left).
struct AddressLookups {
    std::function<std::string(const std::string&)> routeToward;
    std::function<std::vector<std::string>()> hostNameAddresses;
};
std::vector<std::string> lanAddressesFrom(const AddressLookups& lookups);

// "lmv-ae-" followed by the computer name (letters and digits kept, anything else '-',
// at most 40 characters; "PC" when there is none).
std::string mdnsHostLabel();
std::string mdnsHostLabelFor(const std::string& computerName);

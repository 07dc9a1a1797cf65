// What the system says about the networks this computer is on, for the connection doctor:
// the network's profile (a public one makes the system refuse most incoming connections) and
// whether the firewall lets this program receive on the phone ports. Unknown wherever the
// system does not answer, or has no such thing (the Linux build). Asking can take some
// milliseconds: ask when the user asks, never in the host's passes.
#pragma once

#include <cstdint>

namespace lmv_platform {

enum class NetworkProfile { Unknown, Public, Private, Domain };
enum class FirewallPermission { Unknown, Allowed, Blocked };

struct NetworkPolicy {
    NetworkProfile profile = NetworkProfile::Unknown;
    FirewallPermission firewall = FirewallPermission::Unknown;
};

// For this program, on TCP `tcpPort` and UDP `udpPort`.
NetworkPolicy readNetworkPolicy(uint16_t tcpPort, uint16_t udpPort);

// "public", "private", "domain", "unknown"; "allowed", "blocked", "unknown".
const char* networkProfileText(NetworkProfile profile);
const char* firewallPermissionText(FirewallPermission permission);

}  // namespace lmv_platform

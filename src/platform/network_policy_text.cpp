/*
 * Turns the two network policy enums into fixed lower-case words; the strings are literals, so
 * callers never free them.
 */
#include "platform/network_policy.h"

namespace lmv_platform {

const char* networkProfileText(NetworkProfile profile) {
    switch (profile) {
        case NetworkProfile::Public:
            return "public";
        case NetworkProfile::Private:
            return "private";
        case NetworkProfile::Domain:
            return "domain";
        // Leaves the switch for the shared return below, which also answers for a value outside
        // the enum.
        case NetworkProfile::Unknown:
            break;
    }
    return "unknown";
}

const char* firewallPermissionText(FirewallPermission permission) {
    switch (permission) {
        case FirewallPermission::Allowed:
            return "allowed";
        case FirewallPermission::Blocked:
            return "blocked";
        case FirewallPermission::Unknown:
            break;
    }
    return "unknown";
}

}  // namespace lmv_platform

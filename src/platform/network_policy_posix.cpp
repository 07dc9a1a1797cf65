#include "platform/network_policy.h"

namespace lmv_platform {

// Linux has neither a network profile nor one firewall interface every system shares.
NetworkPolicy readNetworkPolicy(uint16_t, uint16_t) {
    return {};
}

}  // namespace lmv_platform

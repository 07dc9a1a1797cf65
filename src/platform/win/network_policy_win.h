// The Windows side of the network policy, open to tests: the reading from the two system
// interfaces (the network list manager and the firewall), given as objects, so fakes can
// stand in for them.
#pragma once

#include <string>

#include "platform/network_policy.h"

struct INetworkListManager;
struct INetFwMgr;

namespace lmv_platform {

// Either may be null (not available): its half is then unknown. `program` is the full path
// of the program the firewall is asked about.
NetworkPolicy readNetworkPolicyFrom(INetworkListManager* networks, INetFwMgr* firewall,
                                    const std::wstring& program, uint16_t tcpPort,
                                    uint16_t udpPort);

}  // namespace lmv_platform

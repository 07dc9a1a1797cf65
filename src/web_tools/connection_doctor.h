// What the connection doctor in the tools page reads: this computer's addresses and which
// ones discovery announces, whether the server runs and is announced, what has come in from
// the network and what was turned away, and what the system says about the network's
// profile and the firewall. The page draws the findings and next steps from it.
#pragma once

#include <string>
#include <vector>

#include "platform/net.h"
#include "platform/network_policy.h"

namespace lmv_web_tools {

struct DoctorFacts {
    std::vector<lmv_platform::InterfaceAddress> interfaces;
    std::vector<std::string> announced;  // the addresses discovery announces
    bool serverRunning = false;
    bool advertising = false;
    int port = 0;
    int controlPort = 0;
    std::string arrivalsJson;  // {"requests":{...},"datagrams":{...}}
    lmv_platform::NetworkPolicy policy;
};

// {"addresses":[{"address":S,"interface":S,"announced":B,"reachable":B}],"serverRunning":B,
// "advertising":B,"port":N,"controlPort":N,"requests":{...},"datagrams":{...},
// "profile":S,"firewall":S}. Loopback interfaces are left out; "reachable" is false for a
// link-local address (no router passes it on).
std::string doctorJson(const DoctorFacts& facts);

// The facts as they are now (main thread; asks the system, which may take milliseconds).
DoctorFacts currentDoctorFacts();

}  // namespace lmv_web_tools

// The page's requests to the plug-in's port, answered by the bridge instead of the network:
// the server switch, pairing, invert switches, a summary, the computer's addresses, and ours:
// the take timing ("/takes"), whether a take is running ("/recording") and the phones' health
// ("/phones").
#pragma once

#include <string>
#include <vector>

#include "platform/net.h"

namespace lmv_web_tools {

// The answer's JSON text for a path and its query (compared whole, exactly); {} for any
// other path. Main thread only: the server switch and the panel's services live there.
std::string answerHttp(const std::string& path, const std::string& query);

// {"ips":[...],"port":P}: the addresses of interfaces that are up, without the loopback
// interface and without loopback and link-local addresses, in the system's order.
std::string addressesJson(const std::vector<lmv_platform::InterfaceAddress>& interfaces, int port);

}  // namespace lmv_web_tools

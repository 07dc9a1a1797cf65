// Who may use the phone server: loopback peers and addresses paired in this run.
//
// A web browser on this computer is a loopback peer too, so any web site could post to the
// server from the user's browser, load an image or script from it, or reach it by DNS
// rebinding. A loopback request is therefore judged as a browser's, and passes only if its
// address was paired, when it carries Origin, Referer or any Sec-Fetch- header, has no Host
// header or one that names anything but an IP address or localhost, or when its header
// block did not arrive whole in the first read (the cut-off part could hold any of these).
// Phones (native apps) and our tools send a Host with an address and none of the others.
#pragma once

#include <string>
#include <string_view>

#include "platform/net.h"

// The answer a refused peer gets (no Content-Length; the close ends it).
inline constexpr std::string_view kPairFirstAnswer =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
    "{\"error\":\"pair\",\"message\":\"Pair this phone first: enter the code shown in the "
    "Lumivane panel.\"}";

// True when a request looks like a web browser's (see above).
bool looksLikeBrowserRequest(std::string_view request);

// The gate's test for one request from `peer`.
bool accessGatePasses(std::string_view request, const std::string& peer);

// Runs the gate; on refusal notes it, answers 403 "pair" and closes the socket. True when
// the connection may go on to its route.
bool applyAccessGate(lmv_platform::SocketHandle socket, std::string_view request,
                     const std::string& peer);

// A phone's request as the handlers get it: read whole before any handler runs, so no
// handler ever waits on the network.
#pragma once

#include <string>

struct PhoneRequest {
    std::string text;  // the first read (request line, headers, the start of any body)
    std::string body;  // the body as readBody defines it
    std::string peer;  // the peer's address text
};

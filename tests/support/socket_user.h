// A test's share of the socket library: Windows Sockets must be started before any socket
// call (the components under test start it themselves; tests that use sockets directly
// take this).
#pragma once

#include "platform/net.h"

namespace lmv_test {

struct SocketUser {
    SocketUser() { started = lmv_platform::acquireWinsock(); }
    ~SocketUser() {
        if (started) lmv_platform::releaseWinsock();
    }
    SocketUser(const SocketUser&) = delete;
    SocketUser& operator=(const SocketUser&) = delete;
    bool started = false;
};

}  // namespace lmv_test

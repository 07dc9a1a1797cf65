// A real phone server on a free loopback port for each test, stopped afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "pairing/security_store.h"
#include "phone_link/mjpeg_server.h"
#include "platform/log.h"
#include "support/eventually.h"
#include "support/http_client.h"
#include "support/socket_user.h"

namespace lmv_test {

// The stream answer's header, sent once when a stream starts.
inline const std::string kStreamHeader =
    "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n"
    "Cache-Control: no-cache, no-store, must-revalidate\r\nConnection: keep-alive\r\n"
    "Access-Control-Allow-Origin: *\r\n\r\n";

class ServerTest : public testing::Test {
  protected:
    void SetUp() override {
        port = server.start(0);
        ASSERT_NE(port, 0);
    }
    void TearDown() override { server.stop(); }

    std::string ask(const std::string& request) { return exchange(port, request); }

    SocketUser sockets;  // the test's own client sockets outlive the server's share
    lmv_platform::LogCapture log;
    MJPEGServer server;
    uint16_t port = 0;
};

}  // namespace lmv_test

// A real phone server on a free loopback port for each test, stopped afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "pairing/security_store.h"
#include "phone_link/mjpeg_server.h"
#include "platform/log.h"
#include "support/http_client.h"

namespace lmv_test {

class ServerTest : public testing::Test {
public:
    // Polls `condition` for up to `timeoutMs`; the server's threads update state
    // asynchronously, and tests must not depend on timing.
    static bool eventually(const std::function<bool()>& condition, int timeoutMs = 3000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }

protected:
    void SetUp() override {
        port = server.start(0);
        ASSERT_NE(port, 0);
    }
    void TearDown() override { server.stop(); }

    std::string ask(const std::string& request) { return exchange(port, request); }

    lmv_platform::LogCapture log;
    MJPEGServer server;
    uint16_t port = 0;
};

}  // namespace lmv_test

// The plug-in loaded into this process over hostsim's suites with its panel shown and its
// servers running, and phones on loopback addresses: each phone has its own 127.0.0.N, so
// its stream and its motion arrive from an address of its own, as from a phone on the LAN.
// The test drives main passes itself; the pass throttle runs on a test clock.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/host.h"
#include "phone_link/mjpeg_server.h"
#include "support/temp_folder.h"

namespace lmv_platform {
class LogCapture;
}

namespace lmv_test {

// The captured lines, each followed by a line break.
std::string logText(const lmv_platform::LogCapture& log);

// One phone: its stream connection (drained by a reader thread, which keeps the JPEG frames
// it received) and its motion socket.
class TestPhone {
  public:
    TestPhone(std::string source, std::string deviceName, std::string cameraName);
    ~TestPhone();
    TestPhone(const TestPhone&) = delete;
    TestPhone& operator=(const TestPhone&) = delete;

    bool connected() const { return stream_ >= 0; }
    // Six values: pitch, pan, roll, x, y, z. Waits until the receiver took the datagram.
    void move(const std::array<float, 6>& values);
    void reset();
    void disconnect();
    // The JPEG frames received so far.
    std::vector<std::string> frames() const;
    size_t frameCount() const;

    const std::string source;
    const std::string deviceName;

  private:
    void send(unsigned char type, const std::array<float, 6>& values);
    void readLoop();

    int stream_ = -1;
    int motion_ = -1;
    std::thread reader_;
    mutable std::mutex framesLock_;
    std::vector<std::string> frames_;
};

class PluginSession : public testing::Test {
  public:  // open to the tables of cases that drive a session
    void SetUp() override;
    void TearDown() override;

    // One main pass: the test clock moves past the pass throttle, then the host calls the
    // idle hook once.
    void pass();
    MJPEGServer& server();
    // A phone streaming from `source` (127.0.0.N) under a device and camera name, once the
    // server lists it.
    TestPhone& connectPhone(const std::string& source, const std::string& deviceName,
                            const std::string& cameraName = "");
    void disconnectPhone(TestPhone& phone);
    // A control request as a phone at `source` sends it; the answer's body.
    std::string request(const std::string& method, const std::string& path,
                        const std::string& body = "", const std::string& source = "127.0.0.1");

    hostsim::Item& activeComp();
    hostsim::Layer* layer(const std::string& name);
    // The value of a layer's stream now (static or keyframed).
    hostsim::Vec3 valueOf(const std::string& layerName, hostsim::StreamId stream);
    // Compares values written through 32-bit floats.
    static void expectNear(const hostsim::Vec3& actual, const hostsim::Vec3& expected,
                           const std::string& what = "");

    std::vector<std::unique_ptr<TestPhone>> phones;
    TempFolder noResources;  // where the plug-in finds no page: its panel stays native
};

}  // namespace lmv_test

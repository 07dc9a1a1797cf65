#include "host/plugin_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "host/plugin_state.h"
#include "host/services.h"
#include "phone_link/motion_receiver.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/utf.h"
#include "plugin/entry_point.h"
#include "plugin/idle_hook.h"
#include "support/eventually.h"
#include "support/http_client.h"
#include "web_tools/web_tools.h"

namespace lmv_test {

using hostsim::host;

std::string logText(const lmv_platform::LogCapture& log) {
    std::string text;
    for (const std::string& line : log.lines()) text += line + "\n";
    return text;
}

namespace {

// A query value as phones send it: everything but unreserved characters percent-encoded.
std::string urlEncoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

TestPhone::TestPhone(std::string sourceAddress, std::string device, std::string camera)
    : source(std::move(sourceAddress)), deviceName(std::move(device)) {
    stream_ = connectFrom(kPhoneServerPort, source);
    if (stream_ < 0) return;
    std::string query = "deviceName=" + urlEncoded(deviceName);
    if (!camera.empty()) query += "&cameraName=" + urlEncoded(camera);
    sendText(stream_, "GET /stream?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    reader_ = std::thread([this] { readLoop(); });

    motion_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    bind(motion_, reinterpret_cast<sockaddr*>(&from), sizeof from);
}

TestPhone::~TestPhone() {
    disconnect();
    if (motion_ >= 0) close(motion_);
}

void TestPhone::disconnect() {
    if (stream_ >= 0) shutdown(stream_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    if (stream_ >= 0) close(stream_);
    stream_ = -1;
}

void TestPhone::readLoop() {
    std::string buffer;
    char chunk[65536];
    for (;;) {
        long n = recv(stream_, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<size_t>(n));
        // Whole JPEG files between their start and end markers.
        for (;;) {
            size_t start = buffer.find("\xFF\xD8\xFF");
            if (start == std::string::npos) break;
            size_t end = buffer.find("\xFF\xD9", start + 3);
            if (end == std::string::npos) break;
            std::lock_guard guard(framesLock_);
            frames_.push_back(buffer.substr(start, end + 2 - start));
            buffer.erase(0, end + 2);
        }
    }
}

std::vector<std::string> TestPhone::frames() const {
    std::lock_guard guard(framesLock_);
    return frames_;
}

size_t TestPhone::frameCount() const {
    std::lock_guard guard(framesLock_);
    return frames_.size();
}

void TestPhone::send(unsigned char type, const std::array<float, 6>& values) {
    unsigned char datagram[kMotionDatagramBytes] = {type};
    std::memcpy(datagram + 1, values.data(), sizeof(float) * 6);  // little-endian host
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kMotionPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The count moves once the datagram is handled, values and flags in place.
    MotionReceiver& receiver = *pluginState().receiver;
    uint64_t handled = receiver.packetCount();
    sendto(motion_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    EXPECT_TRUE(eventually([&] { return receiver.packetCount() > handled; }))
        << "the receiver took the datagram from " << source;
}

void TestPhone::move(const std::array<float, 6>& values) {
    send(kMotionValues, values);
}

void TestPhone::reset() {
    send(kMotionReset, {});
}

void PluginSession::SetUp() {
    // No page files: the panel stays native whatever web runtime an earlier test in this
    // process left loaded.
    lmv_web_tools::setResourcesFolderForTesting(lmv_platform::pathToUtf8(noResources.path()));
    hostsim::buildDemoProject(host().project);
    ASSERT_EQ(enterPlugin(host().basicSuite(), 1, 9, 7, &host().globalRefcon), kAegpNoError);
    // The panel, unable to start the web tools here, switches the server on itself.
    host().showPanel(true);
    host().updateMenus();
    ASSERT_TRUE(isServerRunning());
    ASSERT_NE(pluginState().receiver, nullptr);
    lmv_platform::overrideClockForTesting(1e9, 1000);
}

void PluginSession::TearDown() {
    phones.clear();
    DeathHook(nullptr, nullptr);
    lmv_platform::restoreRealClock();
    // The next test in this process starts on a fresh host, with the process-wide inversion
    // switches off.
    hostsim::resetHostForTesting();
    invertFlagsJson("pitch=0&pan=0&roll=0");
    lmv_web_tools::setResourcesFolderForTesting("");
}

void PluginSession::pass() {
    lmv_platform::advanceClockForTesting(0.020);
    IdleHook(nullptr, nullptr, nullptr);
}

MJPEGServer& PluginSession::server() {
    return *getServer();
}

TestPhone& PluginSession::connectPhone(const std::string& source, const std::string& deviceName,
                                       const std::string& cameraName) {
    phones.push_back(std::make_unique<TestPhone>(source, deviceName, cameraName));
    TestPhone& phone = *phones.back();
    EXPECT_TRUE(phone.connected());
    EXPECT_TRUE(eventually([&] {
        // A phone without a name is listed but drives no camera (it may get a name from a
        // reverse lookup of its address later).
        for (const ClientInfo& c : server().snapshotClients())
            if (c.ip == source && (deviceName.empty() || (c.name == deviceName && c.allowed)))
                return true;
        return false;
    })) << "the phone at "
        << source << " appears among the stream clients";
    return phone;
}

void PluginSession::disconnectPhone(TestPhone& phone) {
    int before = server().clientCount();
    phone.disconnect();
    // The server notices a closed stream when it next writes to it, or at once when it
    // watches the socket; either way the client leaves the list.
    EXPECT_TRUE(eventually([&] {
        pass();
        return server().clientCount() < before;
    })) << phone.deviceName
        << " leaves the stream clients";
}

std::string PluginSession::request(const std::string& method, const std::string& path,
                                   const std::string& body, const std::string& source) {
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    int fd = connectFrom(kPhoneServerPort, source);
    std::string answer;
    if (fd >= 0 && sendText(fd, text + "\r\n" + body))
        readAtLeast(fd, answer, SIZE_MAX);  // to the close
    closeFd(fd);
    size_t split = answer.find("\r\n\r\n");
    return split == std::string::npos ? "" : answer.substr(split + 4);
}

hostsim::Item& PluginSession::activeComp() {
    return *host().project.active;
}

hostsim::Layer* PluginSession::layer(const std::string& name) {
    return hostsim::Project::layerByName(*activeComp().comp, name);
}

hostsim::Vec3 PluginSession::valueOf(const std::string& layerName, hostsim::StreamId stream) {
    hostsim::Layer* l = layer(layerName);
    if (!l) return {};
    return l->streams.at(stream).valueAt(activeComp().comp->time);
}

void PluginSession::expectNear(const hostsim::Vec3& actual, const hostsim::Vec3& expected,
                               const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-3) << what << " [" << i << "]";
}

}  // namespace lmv_test

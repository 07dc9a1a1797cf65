// Motion to frame, end to end: N phones (loopback addresses of their own) stream from a
// running hostsim with the plug-in. Each phone turns its camera between two orientations
// that show plainly different things (the green block or the blue one at the centre of the
// demo composition), and times from sending the datagram to receiving the first frame that
// shows the new orientation. Reports p50 and p99 per phone count, and the frames per second
// each phone receives.
//
// With a control port, it also reads the plug-in's own motion to frame figure for each phone
// (what the tools page shows) while the phones still stream, for the two to be compared.
//
// usage: lmv_motion_to_frame_bench PHONES SECONDS [CONTROL_PORT]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Seen { Other, Green, Blue };

// What the centre of a frame shows.
Seen classify(const std::string& jpeg, tjhandle decoder) {
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    if (tjDecompressHeader3(decoder, data, jpeg.size(), &width, &height, &subsampling,
                            &colourspace) != 0)
        return Seen::Other;
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    if (tjDecompress2(decoder, data, jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0) != 0)
        return Seen::Other;
    const unsigned char* p = rgb.data() + (static_cast<size_t>(height / 2) * width + width / 2) * 3;
    if (p[1] > 150 && p[0] < 100 && p[2] < 120) return Seen::Green;
    if (p[2] > 150 && p[0] < 100) return Seen::Blue;
    return Seen::Other;
}

struct Phone {
    int index = 0;
    int stream = -1, motion = -1;
    std::string buffer;
    std::vector<double> latenciesMs;
    long frames = 0;

    bool open() {
        std::string source = "127.0.0." + std::to_string(index + 2);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(8254);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        stream = socket(AF_INET, SOCK_STREAM, 0);
        if (bind(stream, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            connect(stream, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return false;
        std::string request = "GET /stream?deviceName=Bench" + std::to_string(index) +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        send(stream, request.data(), request.size(), 0);
        motion = socket(AF_INET, SOCK_DGRAM, 0);
        return bind(motion, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0;
    }
    void turn(float pan) {
        unsigned char datagram[25] = {1};
        float values[6] = {0, pan, 0, 0, 0, 0};
        std::memcpy(datagram + 1, values, sizeof values);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(8255);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(motion, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // The next whole JPEG, or empty when none came before `deadline`.
    std::string nextFrame(Clock::time_point deadline) {
        for (;;) {
            size_t start = buffer.find("\xFF\xD8\xFF");
            size_t end = start == std::string::npos ? start : buffer.find("\xFF\xD9", start + 3);
            if (end != std::string::npos) {
                std::string jpeg = buffer.substr(start, end + 2 - start);
                buffer.erase(0, end + 2);
                ++frames;
                return jpeg;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return {};
            pollfd p{stream, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[65536];
            long n = recv(stream, chunk, sizeof chunk, 0);
            if (n <= 0) return {};
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    // Turns until a frame shows `want`; the time from the datagram to that frame, or -1.
    double turnAndWait(float pan, Seen want, tjhandle decoder) {
        auto sent = Clock::now();
        turn(pan);
        auto deadline = sent + std::chrono::seconds(2);
        while (Clock::now() < deadline) {
            std::string jpeg = nextFrame(deadline);
            if (jpeg.empty()) break;
            if (classify(jpeg, decoder) == want)
                return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        }
        return -1;
    }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(p * (values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// The tools page's figures for the phones, through hostsim's control channel: the p50 of
// each phone's motion to frame, as the page reads it from the plug-in.
std::string pageMotionToFrame(int controlPort) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(controlPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(s);
        return "unreadable";
    }
    std::string request =
        "{\"op\":\"pageEval\",\"expression\":\"LmvPlugin.get('/phones').then(a => a.phones.map("
        "p => p.motionToFrameP50Ms + '/' + p.motionToFrameP95Ms).join(','))\"}\n";
    send(s, request.data(), request.size(), 0);
    std::string answer;
    char chunk[4096];
    long n;
    while (answer.find('\n') == std::string::npos && (n = recv(s, chunk, sizeof chunk, 0)) > 0)
        answer.append(chunk, static_cast<size_t>(n));
    close(s);
    size_t at = answer.find("\"value\":\"");
    if (at == std::string::npos) return "unreadable";
    at += 9;
    return answer.substr(at, answer.find('"', at) - at);
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 1;
    double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    int controlPort = argc > 3 ? std::atoi(argv[3]) : 0;
    std::vector<Phone> phones(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        phones[i].index = i;
        if (!phones[i].open()) {
            std::fprintf(stderr, "phone %d could not connect to 127.0.0.1:8254\n", i);
            return 1;
        }
    }
    std::atomic<int> failures{0};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (Phone& phone : phones) {
        threads.emplace_back([&phone, &failures, seconds, start] {
            tjhandle decoder = tjInitDecompress();
            // Settle on the first orientation before timing anything.
            if (phone.turnAndWait(0, Seen::Green, decoder) < 0) ++failures;
            bool blue = true;
            while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
                double ms = blue ? phone.turnAndWait(11, Seen::Blue, decoder)
                                 : phone.turnAndWait(0, Seen::Green, decoder);
                if (ms < 0) {
                    ++failures;
                    break;
                }
                phone.latenciesMs.push_back(ms);
                blue = !blue;
            }
            tjDestroy(decoder);
        });
    }
    // Read near the end, while the phones still stream: the page lists connected phones only.
    std::string page;
    if (controlPort) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(seconds * 0.9)));
        page = pageMotionToFrame(controlPort);
    }
    for (auto& t : threads) t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> all;
    double slowestFps = 1e9;
    for (const Phone& phone : phones) {
        all.insert(all.end(), phone.latenciesMs.begin(), phone.latenciesMs.end());
        slowestFps = std::min(slowestFps, phone.frames / elapsed);
    }
    std::printf("phones=%d samples=%zu p50=%.1fms p99=%.1fms max=%.1fms slowest_phone_fps=%.1f",
                count, all.size(), percentile(all, 0.5), percentile(all, 0.99),
                percentile(all, 1.0), slowestFps);
    std::printf(" fps_per_phone=");
    for (size_t i = 0; i < phones.size(); ++i)
        std::printf("%s%.1f", i ? "," : "", phones[i].frames / elapsed);
    if (!page.empty()) std::printf(" page_motion_to_frame_p50/p95_ms=%s", page.c_str());
    std::printf("%s\n", failures ? " (some turns never showed)" : "");
    for (Phone& phone : phones) {
        close(phone.stream);
        close(phone.motion);
    }
    return failures ? 1 : 0;
}

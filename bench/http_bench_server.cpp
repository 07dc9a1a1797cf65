// Runs the phone server on the port given until it is sent SIGTERM or SIGINT, for load tests
// with wrk. Prints "ready <port>" once it accepts.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "phone_link/mjpeg_server.h"

namespace {
volatile std::sig_atomic_t stopping = 0;
void onSignal(int) {
    stopping = 1;
}
}  // namespace

int main(int argc, char** argv) {
    uint16_t port = argc > 1 ? static_cast<uint16_t>(std::atoi(argv[1])) : 0;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    MJPEGServer server;
    port = server.start(port);
    if (port == 0) return 1;
    server.setControlPort(8255);
    std::printf("ready %d\n", port);
    std::fflush(stdout);
    while (!stopping) pause();
    server.stop();
    return 0;
}

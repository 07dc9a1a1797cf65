// lumivane-phone: a phone simulator. It finds the computer by mDNS, pairs with a code and
// keeps its key, and then does what the phone app does: register, watch the stream, send
// motion, lens values and timeline and record commands. Before anything else it presents
// its stored key, as phones must after every server start.
#include <csignal>
#include <cstdio>
#include <map>
#include <string>

#include "commands.h"
#include "phone_cli.h"
#include "platform/net.h"
#include "platform/process.h"

namespace {

void onInterrupt(int) {
    interrupted = true;
}

}  // namespace

int main(int argc, char** argv) {
    // Held for the whole run: Windows needs its socket library started before any socket.
    if (!lmv_platform::acquireWinsock()) {
        std::fprintf(stderr, "lumivane-phone: the socket library cannot start\n");
        return 1;
    }
    lmv_platform::useUtf8Console();
    Context c;
    std::string source, serverText;
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        bool valued = arg == "--server" || arg == "--source" || arg == "--name";
        if (valued && i + 1 >= argc) return usage(arg + " needs a value");
        if (arg == "--server") {
            serverText = argv[++i];
        } else if (arg == "--source") {
            source = argv[++i];
        } else if (arg == "--name") {
            c.deviceName = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::printf("%s", kPhoneUsage);
            return 0;
        } else if (arg.starts_with("-")) {
            return usage("unknown option " + arg);
        } else {
            break;
        }
    }
    if (i >= argc) return usage("no command given");
    static const std::map<std::string, int (*)(Context&)> kCommands = {
        {"discover", commandDiscover}, {"pair", commandPair},         {"info", commandInfo},
        {"register", commandRegister}, {"stream", commandStream},     {"motion", commandMotion},
        {"lens", commandLens},         {"timeline", commandTimeline}, {"record", commandRecord},
        {"invert", commandInvert},     {"cameras", commandCameras},   {"move", commandMove}};
    c.command = argv[i];
    auto it = kCommands.find(c.command);
    if (it == kCommands.end()) return usage("unknown command: " + c.command);
    if (!source.empty()) {
        lmv_platform::SocketAddress address;
        if (!lmv_platform::parseIpv4(source, &address) &&
            !lmv_platform::parseIpv6(source, &address))
            return usage("--source takes a local address, not '" + source + "'");
    }
    if (!serverText.empty()) {
        std::string error;
        if (!parseServer(serverText, &c.server, &error))
            return error.starts_with("cannot find") ? fail(error) : usage(error);
        c.serverGiven = true;
    }
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    c.server.source = source;
    c.args.assign(argv + i + 1, argv + argc);
    return it->second(c);
}

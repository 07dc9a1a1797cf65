/*
 * Turns the command line into checked values and answers bad input. Each option's text is judged
 * by its kind on the way in, so the readers can return it later without reporting errors, provided
 * parse() succeeded first. Checks hand back their complaint as text, with "" meaning fine, while
 * the printing helpers write to standard error and return an exit status for the caller to pass
 * on. The server text takes its own path, which ends in a numeric address.
 */
#include "phone_cli.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/net.h"

// A number the build defines, as text in a string literal.
#define LMV_TEXT_OF(number) LMV_TEXT_OF_EXPANDED(number)
// The # operator turns its argument into text without expanding it, so the outer macro has to
// expand LMV_PHONE_SERVER_PORT first; with this one alone the usage text would show the macro's
// name.
#define LMV_TEXT_OF_EXPANDED(number) #number

const char kPhoneUsage[] =
    "usage: lumivane-phone [--server HOST[:PORT]] [--source ADDRESS] [--name DEVICE] COMMAND "
    "[ARGS]\n"
    "\n"
    "A phone simulator: it does what the Lumivane phone app does, from this computer.\n"
    "\n"
    "  --server HOST[:PORT]  the computer running Lumivane, by address or name (port " LMV_TEXT_OF(
        LMV_PHONE_SERVER_PORT) " if\n"
    "                        not given); without it, the first computer found by mDNS\n"
    "  --source ADDRESS      send from this local address (for example 127.0.0.2), so that\n"
    "                        several simulated phones on one computer are told apart\n"
    "  --name DEVICE         the phone's name, as the panel and the camera layer show it\n"
    "                        (default: lumivane-phone)\n"
    "\n"
    "commands:\n"
    "  discover [--seconds S]    list the Lumivane computers that answer mDNS within S seconds\n"
    "                            (default 2)\n"
    "  pair --code NNNN          pair with the 4-digit code shown in the panel; the key is\n"
    "                            kept for later commands\n"
    "  info                      what the server says about itself (JSON)\n"
    "  register [--camera NAME]  announce this phone and the camera layer it drives (default:\n"
    "                            a layer named after the phone)\n"
    "  cameras                   the composition's camera layer names (JSON)\n"
    "  stream [--frames N] [--seconds S] [--save DIR] [--camera NAME]\n"
    "                            watch the composition through the phone's camera until N\n"
    "                            frames or S seconds (default 5 s); reports frames per second\n"
    "                            and latency in milliseconds; --save keeps the JPEG frames\n"
    "  motion [--rate HZ] [--seconds S] [--path circle|still] [NETWORK]\n"
    "                            send orientation (degrees) and position offsets (composition\n"
    "                            pixels) HZ times a second (default 60) for S seconds\n"
    "                            (default 2)\n"
    "  motion --reset            put the camera back where it started\n"
    "  move [--path orbit|pan|push] [--seconds S] [--rate HZ] [--save DIR] [--camera NAME]\n"
    "       [NETWORK]            stream while moving along a hand-held path for S seconds\n"
    "                            (default 5), starting from the camera's resting aim; --save\n"
    "                            keeps the frames (and take.mp4 when ffmpeg is installed);\n"
    "                            reports pose to frame (p50, p99) on the phone's own clock\n"
    "  lens [--zoom Z] [--focus F] [--aperture A] [--blur B] [--dof on|off]\n"
    "                            zoom and focus distance in pixels, aperture in pixels, blur\n"
    "                            level in percent, depth of field on or off\n"
    "  timeline                  the composition's time, duration, frame rate and playing\n"
    "  timeline play|pause|stepForward|stepBack|goToStart|goToEnd\n"
    "  timeline seek SECONDS     move the composition's time\n"
    "  record single|start|stop  one keyframe set now, or start or stop a take\n"
    "  invert [pitch] [pan] [roll]\n"
    "                            set which axes are inverted (none named: none inverted)\n"
    "\n"
    "NETWORK, for motion and move: a bad network on purpose, for the page's link figures:\n"
    "  --drop PCT --reorder PCT  drop, or send after its successor, PCT percent of the\n"
    "                            datagrams (evenly spread)\n"
    "  --delay MS --jitter MS    hold each datagram MS, plus 0 to 3x jitter MS at random\n"
    "  --seed N                  the random delays' seed (default 1)\n"
    "  --unnumbered              send the plain 25-byte datagram, without the trailer that\n"
    "                            numbers and stamps it\n"
    "\n"
    "Exit status: 0 on success; 1 when the server refuses, cannot be found or reached, or\n"
    "goes away mid-stream; 2 for a usage error; 130 after Ctrl-C.\n";

std::atomic<bool> interrupted{false};

// 130 follows the shell convention of 128 plus the signal number, 2 for Ctrl-C.
int interruptedExit() {
    std::fprintf(stderr, "lumivane-phone: interrupted\n");
    return 130;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "lumivane-phone: %s\n", message.c_str());
    return 1;
}

int usage(const std::string& message) {
    std::fprintf(stderr, "lumivane-phone: %s\n%s", message.c_str(), kPhoneUsage);
    return 2;
}

// strtod skips leading blanks and stops at the first character it can't use, so both ends are
// tested: " 5" and "5px" fail, "1e3" gives 1000. The finite test turns away "inf", "nan" and
// overflow such as "1e999". A false answer can still change value: "abc" leaves 0 in it.
bool readNumber(const std::string& text, double* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(*value);
}

namespace {

// "" when `value` is one `kind` takes, else what it must be.
std::string checkValue(ValueKind kind, const std::string& value) {
    double number = 0;
    switch (kind) {
        case ValueKind::Flag:
        case ValueKind::Text:
            return "";
        case ValueKind::Number:
            return readNumber(value, &number) ? "" : "a number";
        case ValueKind::Seconds:
            return readNumber(value, &number) && number >= 0 ? ""
                                                             : "a number of seconds, 0 or more";
        case ValueKind::Rate:
            return readNumber(value, &number) && number > 0 ? "" : "a number above 0";
        case ValueKind::Count:
            // Equality with its floor admits "3" and "1e3" but not "2.5". The bound of 1e9 keeps
            // the number within a 32-bit int, whose maximum is 2147483647.
            return readNumber(value, &number) && number >= 0 && number == std::floor(number) &&
                           number <= 1e9
                       ? ""
                       : "a whole number, 0 or more";
        case ValueKind::OnOff:
            return value == "on" || value == "off" ? "" : "on or off";
        case ValueKind::Percent:
            return readNumber(value, &number) && number >= 0 && number <= 100
                       ? ""
                       : "a percentage from 0 to 100";
        case ValueKind::Millis:
            return readNumber(value, &number) && number >= 0 && number <= 10000
                       ? ""
                       : "milliseconds from 0 to 10000";
        case ValueKind::Code:
            // The size is tested first, so the four indexes exist. The casts keep isdigit defined
            // where plain char is negative.
            return value.size() == 4 && std::isdigit(static_cast<unsigned char>(value[0])) &&
                           std::isdigit(static_cast<unsigned char>(value[1])) &&
                           std::isdigit(static_cast<unsigned char>(value[2])) &&
                           std::isdigit(static_cast<unsigned char>(value[3]))
                       ? ""
                       : "the 4 digits shown in the panel";
    }
    return "";
}

}  // namespace

// Stops at the first misfit with options and words partly filled, so they count only after ""
// comes back. With --rate as a Rate and --reset as a Flag, "--rate 30 --reset" stores "30" and ""
// under those names and leaves no words.
std::string Context::parse(const std::vector<OptionSpec>& specs, size_t maxWords) {
    options.clear();
    words.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.starts_with("--")) {
            words.push_back(arg);
            continue;
        }
        const OptionSpec* spec = nullptr;
        // Names are compared whole, dashes included, so specs must spell them as "--rate", and
        // "--rate=30" matches nothing.
        for (const OptionSpec& s : specs)
            if (arg == s.name) spec = &s;
        if (!spec) return command + " has no option " + arg;
        if (spec->kind == ValueKind::Flag) {
            options[arg] = "";
            continue;
        }
        if (i + 1 >= args.size()) return arg + " needs a value";
        // The next argument is the value whatever it looks like: "--zoom -2" carries a negative
        // number, and a Text option would take "--save" as its text. Advancing i keeps the value
        // from being read again as a word.
        const std::string& value = args[++i];
        if (std::string need = checkValue(spec->kind, value); !need.empty())
            return arg + " takes " + need + ", not '" + value + "'";
        // A repeated option overwrites the earlier one, so the last value counts.
        options[arg] = value;
    }
    // Tested after the loop, so a bad option is reported before a surplus word. With a limit of 1,
    // "seek 5" names '5', the first word too many.
    if (words.size() > maxWords) return command + " does not take '" + words[maxWords] + "'";
    return "";
}

std::string Context::text(const std::string& name, const std::string& fallback) const {
    auto found = options.find(name);
    return found == options.end() ? fallback : found->second;
}

double Context::number(const std::string& name, double fallback) const {
    double value = fallback;
    auto found = options.find(name);
    // The result is ignored because parse() has already checked numeric kinds. An absent option or
    // a Flag's "" leaves the fallback, since readNumber refuses empty text before writing.
    if (found != options.end()) readNumber(found->second, &value);
    return value;
}

std::string urlEncode(const std::string& text) {
    std::string out;
    // Works on bytes, so a UTF-8 character beyond ASCII becomes several escapes. A space gives %20
    // and "/" gives %2F, which suits a single value and not a whole path.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

bool parseServer(const std::string& text, ServerAddress* out, std::string* error) {
    // out is written only at the end, so a refused text leaves the caller's address as it was.
    std::string host = text, port;
    if (!text.empty() && text[0] == '[') {  // [v6] or [v6]:port
        // Brackets keep the colons of an IPv6 address apart from the one before the port. In
        // "[::1]:8080" close is 4, so the host is "::1" and the port starts at 6; "[::1]8080" is
        // refused.
        size_t close = text.find(']');
        if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != ':')) {
            *error = "--server takes HOST[:PORT], not '" + text + "'";
            return false;
        }
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) port = text.substr(close + 2);
    } else if (size_t colon = text.find(':');
               colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
        host = text.substr(0, colon);  // v4:port or name:port; more colons: a bare v6
        port = text.substr(colon + 1);
    }
    double number = 0;
    // An empty port, as in "host:", counts as not given. Port 0 and fractions such as 80.5 are
    // refused.
    if (!port.empty() && (!readNumber(port, &number) || number < 1 || number > 65535 ||
                          number != std::floor(number))) {
        *error = "--server has no port '" + port + "'";
        return false;
    }
    if (host.empty()) {
        *error = "--server needs a host";
        return false;
    }
    lmv_platform::SocketAddress address;
    // The parsed address serves only as a test: a literal keeps its text, and other names cost a
    // lookup, which asks for IPv4 and takes the first result.
    if (!lmv_platform::parseIpv4(host, &address) && !lmv_platform::parseIpv6(host, &address)) {
        std::vector<std::string> found = lmv_platform::resolveIpv4(host);
        if (found.empty()) {
            *error = "cannot find the computer '" + host + "'";
            return false;
        }
        host = found.front();
    }
    out->host = host;
    // number is whole and from 1 to 65535 here, so the cast loses nothing; with no port text, the
    // caller's port stays.
    if (!port.empty()) out->port = static_cast<uint16_t>(number);
    return true;
}

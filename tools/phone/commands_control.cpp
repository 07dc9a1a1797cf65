// The control requests: registration, the camera list, lens values, the timeline,
// recording and the invert switches.
#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "phone_session.h"

namespace {

// Compares whole words with case, so "stepforward" does not pass for "stepForward".
bool oneOf(const std::string& word, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return word == a; });
}

}  // namespace

int commandRegister(Context& c) {
    if (std::string e = c.parse({{"--camera", ValueKind::Text}}, 0); !e.empty()) return usage(e);
    return simplePost(c, "/register",
                      "{\"deviceName\":" + jsonQuote(c.deviceName) +
                          ",\"cameraName\":" + jsonQuote(c.text("--camera")) + "}");
}

int commandCameras(Context& c) {
    if (std::string e = c.parse({}, 0); !e.empty()) return usage(e);
    return simpleGet(c, "/cameras");
}

int commandLens(Context& c) {
    if (std::string e = c.parse({{"--zoom", ValueKind::Number},
                                 {"--focus", ValueKind::Number},
                                 {"--aperture", ValueKind::Number},
                                 {"--blur", ValueKind::Number},
                                 {"--dof", ValueKind::OnOff}},
                                0);
        !e.empty())
        return usage(e);
    // The object stays open while the options add their fields; the closing brace is added when it
    // is posted. With --zoom 2 --dof off, what follows the name is ,"zoom":2,"dof":false.
    std::string body = "{\"deviceName\":" + jsonQuote(c.deviceName);
    // Maps each option to its JSON field, whose name can differ. An option that was not given adds
    // no field, so the request names only what the user set. The value goes in unquoted, which is
    // why these options are parsed as numbers. The first entry spells out std::pair so that the
    // list's type can be deduced.
    for (auto [option, field] : {std::pair{"--zoom", "zoom"},
                                 {"--focus", "focusDistance"},
                                 {"--aperture", "aperture"},
                                 {"--blur", "blurLevel"}})
        if (c.has(option)) body += std::string(",\"") + field + "\":" + c.text(option);
    if (c.has("--dof"))
        body += std::string(",\"dof\":") + (c.text("--dof") == "on" ? "true" : "false");
    return simplePost(c, "/camera", body + "}");
}

int commandTimeline(Context& c) {
    // The limit of two words is there for seek; the other actions turn down a second word
    // themselves further down.
    if (std::string e = c.parse({}, 2); !e.empty()) return usage(e);
    if (c.words.empty()) return simpleGet(c, "/timeline");
    const std::string& action = c.words[0];
    if (action == "seek") {
        double seconds = 0;
        // Must come before the next check, which reads the second word.
        if (c.words.size() < 2) return usage("timeline seek needs SECONDS");
        if (!readNumber(c.words[1], &seconds) || seconds < 0)
            return usage("timeline seek takes a number of seconds, not '" + c.words[1] + "'");
        char body[96];
        // The parsed number is written out again in fixed notation, not the word as typed: 2.5
        // becomes 2.500000.
        std::snprintf(body, sizeof body, "{\"action\":\"seek\",\"time\":%.6f}", seconds);
        return simplePost(c, "/timeline", body);
    }
    // Tested before the extra word, so a mistyped action is what gets reported when both are
    // wrong.
    if (!oneOf(action, {"play", "pause", "stepForward", "stepBack", "goToStart", "goToEnd"}))
        return usage("timeline has no action '" + action + "'");
    if (c.words.size() > 1)
        return usage("timeline " + action + " does not take '" + c.words[1] + "'");
    return simplePost(c, "/timeline", "{\"action\":" + jsonQuote(action) + "}");
}

int commandRecord(Context& c) {
    if (std::string e = c.parse({}, 1); !e.empty()) return usage(e);
    if (c.words.empty()) return usage("record needs single, start or stop");
    if (!oneOf(c.words[0], {"single", "start", "stop"}))
        return usage("record takes single, start or stop, not '" + c.words[0] + "'");
    return simplePost(c, "/record", "{\"mode\":" + jsonQuote(c.words[0]) + "}");
}

int commandInvert(Context& c) {
    if (std::string e = c.parse({}, 3); !e.empty()) return usage(e);
    std::string query;
    // The words "pan roll" become ?pan=1&roll=1. The request is sent after the loop, so one bad
    // word means nothing is sent, even if the words before it were good.
    for (const std::string& axis : c.words) {
        if (!oneOf(axis, {"pitch", "pan", "roll"}))
            return usage("invert takes pitch, pan or roll, not '" + axis + "'");
        query += (query.empty() ? "?" : "&") + axis + "=1";
    }
    if (query.empty()) query = "?none=1";  // an empty query would only report
    return simpleGet(c, "/invert" + query);
}

// lumivane-phone's command line: the context every command gets, its arguments checked
// word by word against what the command takes, and the answers for bad input.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "http_request.h"

extern const char kPhoneUsage[];

// What an option's value must be.
enum class ValueKind {
    Flag,     // no value
    Text,     // any text
    Number,   // a finite number
    Seconds,  // a finite number, 0 or more
    Rate,     // a finite number above 0
    Count,    // a whole number, 0 or more
    OnOff,    // on or off
    Code,     // four digits
    Percent,  // a finite number from 0 to 100
    Millis,   // a finite number of milliseconds, 0 to 10000
};

struct OptionSpec {
    const char* name;
    ValueKind kind;
};

struct Context {
    ServerAddress server;
    bool serverGiven = false;
    std::string deviceName = "lumivane-phone";
    std::string command;
    std::vector<std::string> args;  // after the command, as given
    // Filled by parse(): the options given, and the other words in order.
    std::map<std::string, std::string> options;
    std::vector<std::string> words;
    uint16_t controlPort = 0;
    std::string hostId;

    // Checks the arguments against the command's options and the number of other words it
    // takes; "" when they fit, else the usage error naming the bad word.
    std::string parse(const std::vector<OptionSpec>& specs, size_t maxWords);
    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::string text(const std::string& name, const std::string& fallback = "") const;
    double number(const std::string& name, double fallback) const;
};

// Set by Ctrl-C: long commands stop where they are, keep what they saved and exit 130.
extern std::atomic<bool> interrupted;
int interruptedExit();
// Status 1 with the message; status 2 with the message and the usage.
int fail(const std::string& message);
int usage(const std::string& message);

// "--server" text: [v6]:port, v4:port, name:port, or a bare address or name; a name is
// looked up. False with `error` set when it names nothing usable.
bool parseServer(const std::string& text, ServerAddress* out, std::string* error);
std::string urlEncode(const std::string& text);
// True when `text` is a finite number (all of it); its value in `value`.
bool readNumber(const std::string& text, double* value);

/*
 * Turns the plug-in's log lines into short sentences by trying known prefixes in turn; a line that
 * matches none gives nothing. Two maps carry knowledge from one line to the next: what each
 * address said of its phone, and which address each socket number belongs to. A connection line
 * fills the socket entry, a stream identity line looks it up, and a departure erases it. Phone
 * entries stay after a departure, so a returning phone is still named. The order of lines
 * therefore affects the wording.
 */
#include "hostsim/status_lines.h"

#include <cstring>

namespace hostsim {

namespace {

// The view is shortened only on a match, so a failed attempt leaves the line whole for the next
// prefix.
bool take(std::string_view& line, std::string_view prefix) {
    if (!line.starts_with(prefix)) return false;
    line.remove_prefix(prefix.size());
    return true;
}

// The value after `key` up to the first of `ends` (or the line's end).
std::string field(std::string_view line, std::string_view key, const char* ends = ",)") {
    // The first occurrence of the key counts, and a missing key gives an empty string. From
    // "fd=7)" the key "fd=" gives "7"; with no end character, the value runs to the end of the
    // line.
    size_t at = line.find(key);
    if (at == std::string_view::npos) return {};
    line.remove_prefix(at + key.size());
    return std::string(line.substr(0, line.find_first_of(ends)));
}

// The value after `key` up to the text `end`.
std::string fieldUntil(std::string_view line, std::string_view key, std::string_view end) {
    size_t at = line.find(key);
    if (at == std::string_view::npos) return {};
    line.remove_prefix(at + key.size());
    return std::string(line.substr(0, line.find(end)));
}

std::string quoted(std::string_view line, std::string_view key) {
    // The opening quote is part of the search key, so from deviceName="A" the key deviceName gives
    // A.
    return fieldUntil(line, std::string(key) + "=\"", "\"");
}

std::string cameraText(const std::string& camera) {
    // An empty name and "(auto)" both mean that no particular camera was named.
    return camera.empty() || camera == "(auto)" ? "a camera named after it" : "camera " + camera;
}

}  // namespace

std::string StatusLines::describe(const std::string& address) const {
    auto known = phones_.find(address);
    // A lookup with find adds no entry for an unknown address, and an entry whose name is still
    // empty counts as unknown.
    if (known == phones_.end() || known->second.name.empty()) return "a phone at " + address;
    return "phone " + known->second.name + " (" + address + ")";
}

std::optional<std::string> StatusLines::translate(std::string_view line) {
    if (take(line, "[LMV] MJPEG server listening on port "))
        return "phone server started on TCP " + std::string(line);
    if (take(line, "[LMV] MotionReceiver listening on UDP port "))
        return "motion receiver started on UDP " + std::string(line);
    if (line == "[LMV] MJPEG server stopped") return "phone server stopped";
    if (take(line, "[LMV Pair] ")) {
        // "NAME paired (ADDRESS)"; the name is the phone's own and may hold anything.
        size_t at = line.rfind(" paired (");
        if (at == std::string_view::npos || !line.ends_with(")")) return std::nullopt;
        // The marker " paired (" is 9 characters long, and the tenth one dropped is the closing
        // bracket. For "X paired (A)", at is 1 and the size 12, so one character from position 10
        // is taken: "A".
        std::string address(line.substr(at + 9, line.size() - at - 10));
        // Only the name is replaced; a camera learned from an earlier registration is kept.
        phones_[address].name = std::string(line.substr(0, at));
        return describe(address) + " paired";
    }
    if (take(line, "[LMV] Register from ")) {
        std::string address = field(line, "ip=", " ");
        // Creates the entry if needed. Both fields are overwritten, so one absent from this line
        // becomes empty.
        Phone& phone = phones_[address];
        phone.name = quoted(line, "deviceName");
        phone.camera = quoted(line, "cameraName");
        return describe(address) + " registered to drive " + cameraText(phone.camera);
    }
    if (take(line, "[LMV] Client connected (")) {
        std::string address = field(line, "ip=");
        // Later identity lines carry the socket number to look up; a reused number simply takes
        // the new address.
        streamAddress_[field(line, "fd=")] = address;
        if (line.find("from pending register") != std::string_view::npos) {
            Phone& phone = phones_[address];
            // The name ends at the whole text ", camera=", not at a comma, so a name with a comma
            // in it stays complete.
            phone.name = fieldUntil(line, "name=", ", camera=");
            phone.camera = fieldUntil(line, "camera=", " \xE2\x80\x94 from pending");
        }
        auto known = phones_.find(address);
        if (known == phones_.end()) return "a phone at " + address + " is watching the stream";
        return describe(address) + " is watching " + cameraText(known->second.camera);
    }
    if (take(line, "[LMV] /stream identity ")) {
        auto address = streamAddress_.find(field(line, "fd=", " "));
        // Without a connection line for this socket there is no address to tie the identity to.
        if (address == streamAddress_.end()) return std::nullopt;
        Phone seen{quoted(line, "device"), quoted(line, "camera")};
        Phone& phone = phones_[address->second];
        // Says nothing when the identity adds no news. "(auto)" does not count as a change: a
        // phone known with camera "C" that now reports "(auto)" under the same name keeps "C".
        if (seen.name == phone.name && (seen.camera == phone.camera || seen.camera == "(auto)"))
            return std::nullopt;
        phone = seen;
        return describe(address->second) + " is watching " + cameraText(phone.camera);
    }
    if (take(line, "[LMV] Client left (")) {
        std::string address = field(line, "ip=");
        // Only the socket entry goes; describe still needs the phone's name below.
        streamAddress_.erase(field(line, "fd="));
        return describe(address) + " left";
    }
    if (take(line, "[LMV] Created camera layer: ")) {
        size_t at = line.rfind(" (phoneName=");
        if (at == std::string_view::npos) return "camera layer created: " + std::string(line);
        // 12 is the length of " (phoneName=".
        std::string phone(line.substr(at + 12));
        if (!phone.empty() && phone.back() == ')') phone.pop_back();
        return "camera layer " + std::string(line.substr(0, at)) + " created for phone " + phone;
    }
    if (take(line, "[LMV Record] ")) return "recording: " + std::string(line);
    if (take(line, "[LMV UI] no UI at "))
        return "web tools: the camera tools' page is not at " + std::string(line) +
               " (scripts/run.sh lays it out; in a build folder, build the target lmv_resources)";
    if (take(line, "[LMV UI] web panel unavailable: "))
        return "web tools unavailable: " + std::string(line);
    return std::nullopt;
}

}  // namespace hostsim

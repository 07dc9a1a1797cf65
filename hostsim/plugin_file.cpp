/*
 * Reads a plug-in's property list and checks it. readPluginProperties fetches the bytes, and
 * parsePluginProperties walks them: a ten-byte header, then properties of 16 header bytes plus
 * data. Known keys fill the result as they are met and other keys are stepped over. The required
 * ones are checked after the walk, so their order does not matter. On failure the result may be
 * partly filled.
 */
#include "hostsim/plugin_file.h"

#include <cstring>

#include "platform/module_resource.h"

namespace hostsim {

namespace {

constexpr uint32_t kMaxProperties = 64;

uint32_t le32(const uint8_t* p) {
    // Widened before the shift, because a byte moved up by 24 as an int could reach the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A four-character code stored as a little-endian number, back in reading order.
std::string code(const uint8_t* p) {
    // The stored bytes x, g, E, A read as AEgx.
    return {static_cast<char>(p[3]), static_cast<char>(p[2]), static_cast<char>(p[1]),
            static_cast<char>(p[0])};
}

}  // namespace

bool readPluginProperties(const std::string& path, std::vector<uint8_t>* bytes,
                          std::string* error) {
    return lmv_platform::readPluginPropertyResource(path, bytes, error);
}

bool parsePluginProperties(const std::vector<uint8_t>& bytes, PluginProperties* out,
                           std::string* error) {
    auto fail = [&](const std::string& why) {
        *error = "plug-in property list: " + why;
        return false;
    };
    if (bytes.size() < 10) return fail("too short");
    if (bytes[0] != 1 || bytes[1] != 0) return fail("unknown format (first value is not 1)");
    if (le32(&bytes[2]) != 0) return fail("unknown version");
    uint32_t count = le32(&bytes[6]);
    if (count == 0 || count > kMaxProperties) return fail("bad property count");
    size_t at = 10;
    bool haveVersion = false;
    for (uint32_t i = 0; i < count; ++i) {
        // at stays within bytes.size(), because each length is checked before it is added, so the
        // subtraction cannot wrap.
        if (bytes.size() - at < 16) return fail("cut short in property " + std::to_string(i + 1));
        std::string vendor = code(&bytes[at]), key = code(&bytes[at + 4]);
        uint32_t length = le32(&bytes[at + 12]);
        at += 16;
        if (vendor != "8BIM")
            return fail("property " + std::to_string(i + 1) + " has vendor \"" + vendor + "\"");
        if (length % 4 != 0 || length > bytes.size() - at)
            return fail("property \"" + key + "\" has a bad length");
        const uint8_t* d = &bytes[at];
        if (key == "kind") {
            if (length != 4) return fail("\"kind\" is not a code");
            out->kind = code(d);
        } else if (key == "name" || key == "catg") {
            // The first byte counts the characters: a count of 5 needs a length of at least 6, and
            // padding may follow. length is tested first, so d[0] is not read from an empty
            // property.
            if (length == 0 || d[0] + 1u > length)
                return fail("\"" + key + "\" is not a Pascal string");
            (key == "name" ? out->name : out->category)
                .assign(reinterpret_cast<const char*>(d + 1), d[0]);
        } else if (key == "vers") {
            if (length != 4) return fail("\"vers\" is not a number");
            out->version = le32(d);
            haveVersion = true;
        } else if (key == "8664") {
            // The name has to end inside its own data; without the limit the search could run on
            // into the next property.
            const void* end = std::memchr(d, 0, length);
            if (!end) return fail("the entry point name is not terminated");
            out->entryPoint.assign(reinterpret_cast<const char*>(d),
                                   static_cast<const uint8_t*>(end) - d);
        }
        at += length;
    }
    if (out->kind != "AEgx")
        return fail("kind is \"" + out->kind + "\", not a general plug-in (AEgx)");
    if (out->name.empty()) return fail("no name");
    if (!haveVersion) return fail("no version");
    if (out->entryPoint.empty()) return fail("no entry point for 64-bit Windows (8664)");
    return true;
}

}  // namespace hostsim

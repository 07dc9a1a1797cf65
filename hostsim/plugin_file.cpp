#include "hostsim/plugin_file.h"

#include <cstring>

#include "platform/files.h"

namespace hostsim {

namespace {

constexpr size_t kPluginFileLimit = 256u << 20;
constexpr char kSectionName[] = ".lmv_pipl";
constexpr uint32_t kMaxProperties = 64;

template <class T>
bool readAt(const std::string& data, uint64_t offset, T* out) {
    if (offset > data.size() || data.size() - offset < sizeof(T)) return false;
    std::memcpy(out, data.data() + offset, sizeof(T));
    return true;
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A four-character code stored as a little-endian number, back in reading order.
std::string code(const uint8_t* p) {
    return {static_cast<char>(p[3]), static_cast<char>(p[2]), static_cast<char>(p[1]),
            static_cast<char>(p[0])};
}

}  // namespace

bool readPluginProperties(const std::string& path, std::vector<uint8_t>* bytes,
                          std::string* error) {
    std::string data;
    switch (lmv_platform::readWholeFile(path, kPluginFileLimit, &data)) {
        case lmv_platform::ReadStatus::Ok:
            break;
        case lmv_platform::ReadStatus::Missing:
            *error = "no such file";
            return false;
        case lmv_platform::ReadStatus::TooLarge:
            *error = "file too large";
            return false;
        case lmv_platform::ReadStatus::Failed:
            *error = "cannot be read";
            return false;
    }
    // ELF64, little-endian: the section header table, then the section names' table.
    if (data.size() < 64 ||
        data.compare(0, 4,
                     "\x7f"
                     "ELF") != 0 ||
        data[4] != 2 || data[5] != 1) {
        *error = "not a 64-bit library";
        return false;
    }
    uint64_t tableOffset = 0;
    uint16_t entrySize = 0, count = 0, namesIndex = 0;
    if (!readAt(data, 0x28, &tableOffset) || !readAt(data, 0x3A, &entrySize) ||
        !readAt(data, 0x3C, &count) || !readAt(data, 0x3E, &namesIndex) || entrySize < 64 ||
        namesIndex >= count) {
        *error = "damaged library (section table)";
        return false;
    }
    auto sectionField = [&](uint16_t index, uint64_t field, auto* out) {
        return readAt(data, tableOffset + static_cast<uint64_t>(index) * entrySize + field, out);
    };
    uint64_t namesOffset = 0, namesSize = 0;
    if (!sectionField(namesIndex, 0x18, &namesOffset) ||
        !sectionField(namesIndex, 0x20, &namesSize) || namesOffset > data.size() ||
        data.size() - namesOffset < namesSize) {
        *error = "damaged library (section names)";
        return false;
    }
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t nameAt = 0;
        uint64_t offset = 0, size = 0;
        if (!sectionField(i, 0x00, &nameAt) || !sectionField(i, 0x18, &offset) ||
            !sectionField(i, 0x20, &size))
            break;
        if (nameAt >= namesSize) continue;
        const char* name = data.data() + namesOffset + nameAt;
        size_t room = namesSize - nameAt;
        if (strnlen(name, room) == room || std::strcmp(name, kSectionName) != 0) continue;
        if (offset > data.size() || data.size() - offset < size) break;
        bytes->assign(data.begin() + static_cast<long>(offset),
                      data.begin() + static_cast<long>(offset + size));
        return true;
    }
    *error = "no plug-in property list (PiPL) in the file";
    return false;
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
            if (length == 0 || d[0] + 1u > length)
                return fail("\"" + key + "\" is not a Pascal string");
            (key == "name" ? out->name : out->category)
                .assign(reinterpret_cast<const char*>(d + 1), d[0]);
        } else if (key == "vers") {
            if (length != 4) return fail("\"vers\" is not a number");
            out->version = le32(d);
            haveVersion = true;
        } else if (key == "8664") {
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

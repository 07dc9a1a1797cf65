/*
 * Finds one named section in an ELF library and copies out its bytes without loading the library.
 * The whole file is read into memory; the ELF header then leads to the section header table, that
 * table to the section names, and a walk over the entries compares each name. Offsets taken from
 * the file are untrusted, so they are checked against the file size before use.
 */
#include <cstring>

#include "platform/files.h"
#include "platform/module_resource.h"

namespace lmv_platform {

namespace {

// 256 MiB (268,435,456 bytes), which bounds the memory one call can take, since the file is held
// whole.
constexpr size_t kPluginFileLimit = 256u << 20;
constexpr char kSectionName[] = ".lmv_pipl";

// Copies instead of casting, because an offset from the file need not be aligned for T. The test
// subtracts, since offset + sizeof(T) could wrap: with 100 bytes, an 8-byte read at 96 finds 4
// left and fails.
template <class T>
bool readAt(const std::string& data, uint64_t offset, T* out) {
    if (offset > data.size() || data.size() - offset < sizeof(T)) return false;
    std::memcpy(out, data.data() + offset, sizeof(T));
    return true;
}

}  // namespace

// On failure `bytes` is left as it was and `error` is written without a null check; on success
// `error` is untouched.
bool readPluginPropertyResource(const std::string& path, std::vector<uint8_t>* bytes,
                                std::string* error) {
    std::string data;
    switch (readWholeFile(path, kPluginFileLimit, &data)) {
        case ReadStatus::Ok:
            break;
        case ReadStatus::Missing:
            *error = "no such file";
            return false;
        case ReadStatus::TooLarge:
            *error = "file too large";
            return false;
        case ReadStatus::Failed:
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
    // Entries under 64 bytes could not hold a full ELF64 section header. A table with no sections
    // fails here too, as no index is below a count of 0.
    if (!readAt(data, 0x28, &tableOffset) || !readAt(data, 0x3A, &entrySize) ||
        !readAt(data, 0x3C, &count) || !readAt(data, 0x3E, &namesIndex) || entrySize < 64 ||
        namesIndex >= count) {
        *error = "damaged library (section table)";
        return false;
    }
    // With the table at 4096 and 64-byte entries, field 0x18 of section 3 is read at 4096 + 192 +
    // 24 = 4312.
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
        // A name must end inside the names table. strnlen proves that first, so strcmp cannot run
        // past it.
        if (strnlen(name, room) == room || std::strcmp(name, kSectionName) != 0) continue;
        // The right section with a range outside the file ends the search, and the caller gets the
        // same error as for a file without one.
        if (offset > data.size() || data.size() - offset < size) break;
        bytes->assign(data.begin() + static_cast<long>(offset),
                      data.begin() + static_cast<long>(offset + size));
        return true;
    }
    *error = "no plug-in property list (PiPL) in the file";
    return false;
}

}  // namespace lmv_platform

// Reading a plug-in file's property list before loading it, as the host does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

// The property list's bytes from the plug-in file (the ".lmv_pipl" section of an ELF
// library); false with `error` set when the file has none or is not a library.
bool readPluginProperties(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

struct PluginProperties {
    std::string kind, name, category, entryPoint;
    uint32_t version = 0;
};

// Checks and reads the properties; false with `error` saying what is wrong.
bool parsePluginProperties(const std::vector<uint8_t>& bytes, PluginProperties* out,
                           std::string* error);

}  // namespace hostsim

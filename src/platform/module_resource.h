// The plug-in property list stored in a plug-in file, read without loading the file: a
// resource (type "PIPL", id 16000) of a Windows module, the ".lmv_pipl" section of an ELF
// library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lmv_platform {

// False with `error` set when the file has none, or is no module this system can read.
bool readPluginPropertyResource(const std::string& path, std::vector<uint8_t>* bytes,
                                std::string* error);

}  // namespace lmv_platform

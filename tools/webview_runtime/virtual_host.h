// Pages served from a folder under a host name of their own (the virtual host mapping):
// which requests belong to a mapping, and the answer a file gives.
#pragma once

#include <map>
#include <string>

namespace lmv_runtime {

struct FolderAnswer {
    int status = 404;
    std::string contentType;
    std::string body;
};

// The parts of an absolute address the mapping needs; false when it has no "//" authority.
struct AddressParts {
    std::string scheme;  // lower case
    std::string host;    // lower case, without port
    std::string path;    // from the first "/" up to "?" or "#", still percent-encoded
};
bool splitAddress(const std::string& address, AddressParts* parts);

// Host names (lower case) to the folders they serve.
using HostMappings = std::map<std::string, std::string>;

// The folder serving `address`, or null when no mapping covers it (only https addresses are
// mapped, as the panel's page uses).
const std::string* mappedFolder(const HostMappings& mappings, const std::string& address,
                                std::string* path);
// The answer for `path` (percent-encoded, starting with "/") inside `folder`: the file with
// its content type, or 404 when it is missing, is a folder, or would lie outside `folder`.
FolderAnswer answerFromFolder(const std::string& folder, const std::string& path);
// The content type for a file name's extension; octet-stream for anything unknown.
std::string contentTypeFor(const std::string& fileName);

}  // namespace lmv_runtime

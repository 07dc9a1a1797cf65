/*
 * Answers requests for mapped host names out of local folders. An address is split into scheme,
 * host and path; mappedFolder picks the folder for an https host, and answerFromFolder then
 * decodes the path, walks its segments, reads the file and labels it with a content type. The path
 * stays percent-encoded until that second step, so it must be passed on as mappedFolder gave it,
 * or it would be decoded twice.
 */
#include "tools/webview_runtime/virtual_host.h"

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/utf.h"

namespace lmv_runtime {

namespace {

// The page's files are small; anything larger is not one of them.
constexpr size_t kLargestFile = 64u << 20;

std::string lowerCase(std::string text) {
    // The cast matters where char is signed: tolower is not defined for the negative values that
    // bytes above 127 would become.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Percent-decodes a path; false on a bad escape or an encoded NUL or separator, which no
// file of ours has in its name.
bool decodePath(const std::string& path, std::string* out) {
    out->clear();
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            out->push_back(path[i]);
            continue;
        }
        // "%41" gives 4 * 16 + 1 = 65, the letter A. An escape cut short, such as "%4" at the end,
        // fails here.
        if (i + 2 >= path.size()) return false;
        int high = hexValue(path[i + 1]), low = hexValue(path[i + 2]);
        if (high < 0 || low < 0) return false;
        char c = static_cast<char>(high * 16 + low);
        if (c == '\0' || c == '/' || c == '\\') return false;
        out->push_back(c);
        i += 2;
    }
    return true;
}

}  // namespace

bool splitAddress(const std::string& address, AddressParts* parts) {
    size_t colon = address.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    parts->scheme = lowerCase(address.substr(0, colon));
    size_t authorityStart = colon + 3;
    size_t pathStart = address.find_first_of("/?#", authorityStart);
    std::string authority =
        address.substr(authorityStart, pathStart == std::string::npos ? std::string::npos
                                                                      : pathStart - authorityStart);
    // User information goes before the port is looked for: in "u:p@host" the last colon belongs to
    // it, and cutting there would leave just "u".
    if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // A bracketed IPv6 host has colons of its own, so it is left whole, port included.
    if (size_t port = authority.rfind(':');
        port != std::string::npos && authority.find(']') == std::string::npos)
        authority.erase(port);
    parts->host = lowerCase(authority);
    parts->path = "/";
    if (pathStart != std::string::npos && address[pathStart] == '/') {
        size_t pathEnd = address.find_first_of("?#", pathStart);
        parts->path = address.substr(
            pathStart, pathEnd == std::string::npos ? std::string::npos : pathEnd - pathStart);
    }
    return true;
}

// The result points into `mappings` and holds only while that entry stays. `path` is written only
// on a match.
const std::string* mappedFolder(const HostMappings& mappings, const std::string& address,
                                std::string* path) {
    AddressParts parts;
    if (!splitAddress(address, &parts) || parts.scheme != "https") return nullptr;
    auto found = mappings.find(parts.host);
    if (found == mappings.end()) return nullptr;
    *path = parts.path;
    return &found->second;
}

FolderAnswer answerFromFolder(const std::string& folder, const std::string& path) {
    FolderAnswer answer;
    std::string decoded;
    // Decoding comes before the segment checks, so that "%2e%2e" is seen as ".." and refused.
    if (!decodePath(path, &decoded)) return answer;
    // Every segment must name something inside the folder: no "..", no empty names that a
    // system might read as the root.
    std::filesystem::path file = lmv_platform::pathFromUtf8(folder);
    // Starts past the leading slash. "/a//b.js" yields "a", an empty segment that is skipped, and
    // "b.js".
    size_t start = 1;
    while (start <= decoded.size()) {
        size_t end = decoded.find('/', start);
        if (end == std::string::npos) end = decoded.size();
        std::string segment = decoded.substr(start, end - start);
        // A colon is refused because on Windows joining a segment such as "D:" could replace the
        // folder instead of extending it.
        if (segment == "." || segment == ".." || segment.find(':') != std::string::npos)
            return answer;
        if (!segment.empty()) file /= lmv_platform::pathFromUtf8(segment);
        start = end + 1;
    }
    std::string body;
    // A failed read returns the same default answer as a refused path.
    if (lmv_platform::readWholeFile(file, kLargestFile, &body) != lmv_platform::ReadStatus::Ok)
        return answer;
    answer.status = 200;
    answer.contentType = contentTypeFor(decoded);
    answer.body = std::move(body);
    return answer;
}

std::string contentTypeFor(const std::string& fileName) {
    static const std::map<std::string, std::string> kTypes = {
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"txt", "text/plain; charset=utf-8"},
        {"jsx", "text/plain; charset=utf-8"},
    };
    // The dot must lie in the last segment: "/v1.2/readme" has no extension and gets the general
    // binary type, while "/app.JS" is looked up as "js".
    size_t dot = fileName.rfind('.');
    size_t slash = fileName.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "application/octet-stream";
    auto found = kTypes.find(lowerCase(fileName.substr(dot + 1)));
    return found == kTypes.end() ? "application/octet-stream" : found->second;
}

}  // namespace lmv_runtime

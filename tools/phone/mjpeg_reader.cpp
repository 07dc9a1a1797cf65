/*
 * Takes JPEG frames out of a multipart HTTP stream read from a socket. readHeader must run first
 * to consume the response header; nextFrame then removes one part per call. Both share a buffer,
 * because a receive can bring in the start of what follows.
 */
#include "mjpeg_reader.h"

#include <cstdlib>
#include <cstring>

#include "platform/net.h"

namespace {
constexpr size_t kMaxFrameBytes = 16 << 20;
}

// Reads until the buffer holds at least the requested bytes. It may end up with more, and the
// surplus stays for the next call.
bool MjpegReader::fill(size_t atLeast) {
    char chunk[65536];
    while (buffer_.size() < atLeast) {
        long n = lmv_platform::receiveBytes(socket_, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

bool MjpegReader::readHeader(std::string* header) {
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
        if (!fill(buffer_.size() + 1) || buffer_.size() > 65536) return false;
    *header = buffer_.substr(0, end + 4);
    buffer_.erase(0, end + 4);
    return header->rfind("HTTP/1.1 200 OK", 0) == 0;
}

bool MjpegReader::nextFrame(std::string* jpeg, std::string* partHeaders) {
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
        if (!fill(buffer_.size() + 1) || buffer_.size() > 65536) return false;
    std::string headers = buffer_.substr(0, end);
    if (headers.find("--frame") == std::string::npos) return false;
    size_t at = headers.find("Content-Length: ");
    if (at == std::string::npos) return false;
    size_t length = std::strtoul(headers.c_str() + at + 16, nullptr, 10);
    if (length > kMaxFrameBytes) return false;
    // With the blank line at 60 and a length of 1000, the part takes 60 + 4 + 1000 + 2 = 1066
    // bytes; leaving out the last two would put them in front of the next part.
    size_t total = end + 4 + length + 2;  // the part ends with a line break
    if (!fill(total)) return false;
    *jpeg = buffer_.substr(end + 4, length);
    if (partHeaders) *partHeaders = headers;
    buffer_.erase(0, total);
    return true;
}

// Zero means that the frame carries no timestamp. The digits start at byte 12: two for SOI, two
// for the marker, two for the length and six for the label.
uint64_t frameTimestamp(const std::string& jpeg) {
    // SOI, then a COM segment (FF FE, 2-byte length) holding "lmv-t=<digits>".
    if (jpeg.size() < 12 || static_cast<unsigned char>(jpeg[2]) != 0xFF ||
        static_cast<unsigned char>(jpeg[3]) != 0xFE || jpeg.compare(6, 6, "lmv-t=") != 0)
        return 0;
    return std::strtoull(jpeg.c_str() + 12, nullptr, 10);
}

bool partMotionSequence(const std::string& partHeaders, uint32_t* sequence) {
    // The leading line break makes the name match only at the start of a header line.
    const std::string name = "\r\nX-Motion-Sequence: ";
    size_t at = partHeaders.find(name);
    if (at == std::string::npos) return false;
    const char* digits = partHeaders.c_str() + at + name.size();
    char* end = nullptr;
    unsigned long long value = std::strtoull(digits, &end, 10);
    // A value without digits or above 32 bits is refused, and the caller's sequence stays
    // unchanged.
    if (end == digits || value > UINT32_MAX) return false;
    *sequence = static_cast<uint32_t>(value);
    return true;
}

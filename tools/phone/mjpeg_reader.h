// Reads a multipart MJPEG stream as a phone does: the answer header once, then parts of
// "--frame", a Content-Length header and that many JPEG bytes.
#pragma once

#include <cstdint>
#include <string>

class MjpegReader {
  public:
    explicit MjpegReader(int socket) : socket_(socket) {}
    // The answer's header block; false when the stream did not start.
    bool readHeader(std::string* header);
    // The next frame's JPEG bytes (and, when asked, its part's header lines); false at the
    // end of the stream or on a malformed part.
    bool nextFrame(std::string* jpeg, std::string* partHeaders = nullptr);

  private:
    bool fill(size_t atLeast);
    int socket_;
    std::string buffer_;
};

// The push time that lumivane-serve writes into a frame's JPEG comment ("lmv-t=<us>"), in
// monotonic microseconds; 0 when there is none.
uint64_t frameTimestamp(const std::string& jpeg);

// The motion datagram a part names as the newest it shows ("X-Motion-Sequence"); false when
// it names none.
bool partMotionSequence(const std::string& partHeaders, uint32_t* sequence);

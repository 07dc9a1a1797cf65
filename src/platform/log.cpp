/*
 * Turns printf-style calls into single diagnostic lines and routes them. A logger formats into its
 * stack buffer, control bytes are escaped, and the line goes to the active capture or, unless
 * silenced, to the debug output. emit takes captureLock and then the capture's own lock_, so code
 * holding lock_ must not log, or it could deadlock.
 */
#include "platform/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debug_line.h"

namespace lmv_platform {

namespace {

// Guards activeCapture, so a capture never goes away while another thread adds to it.
std::mutex captureLock;
LogCapture* activeCapture = nullptr;

bool outputSilenced() {
    // Initialised once, so LMV_LOG is read when the first line gets this far and later changes
    // have no effect. Only the exact text "off" silences.
    static const bool silenced = [] {
        const char* value = std::getenv("LMV_LOG");
        return value && std::strcmp(value, "off") == 0;
    }();
    return silenced;
}

bool isControlByte(char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control bytes
    // without this cast.
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

void emit(const char* text) {
    {
        std::lock_guard guard(captureLock);
        // Checked before the silencing, so tests can capture lines even with LMV_LOG=off.
        if (activeCapture) {
            activeCapture->add(text);
            return;
        }
    }
    if (outputSilenced()) return;
    writeDebugLine(text);
}

}  // namespace

void logFormatted(char* buffer, size_t bufferSize, const char* format, va_list args) {
    if (bufferSize == 0) return;
    // A negative result is a formatting error, after which the buffer's content cannot be relied
    // on, so an empty line is emitted.
    if (std::vsnprintf(buffer, bufferSize, format, args) < 0) buffer[0] = '\0';
    // Lines carry text from the network (request lines, names, addresses); a line break or
    // an escape sequence in it must not forge or hide lines.
    for (const char* c = buffer; *c; ++c) {
        if (isControlByte(*c)) {
            // The first control byte found sends the whole line through escaping; other lines need
            // no extra string. Escapes lengthen the text, so the end of a nearly full line may be
            // cut.
            std::string escaped = escapeControlBytes(buffer, bufferSize - 1);
            emit(escaped.c_str());
            return;
        }
    }
    emit(buffer);
}

std::string escapeControlBytes(std::string_view text, size_t maxBytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Room for the longest escape and its terminator. The zero filling lets strlen measure the
        // piece, and a zero byte in the text has become \x00 by then.
        char piece[5] = {c, 0, 0, 0, 0};
        if (c == '\n') {
            piece[0] = '\\', piece[1] = 'n';
        } else if (c == '\r') {
            piece[0] = '\\', piece[1] = 'r';
        } else if (c == '\t') {
            piece[0] = '\\', piece[1] = 't';
        } else if (isControlByte(c)) {
            unsigned char u = static_cast<unsigned char>(c);
            // The high four bits come first: 0x1B splits into 1 and 11, giving \x1B.
            piece[0] = '\\', piece[1] = 'x', piece[2] = kHex[u >> 4], piece[3] = kHex[u & 15];
        }
        // With maxBytes 5, "abc" and a line break fit exactly (3 + 2), while "abcd" and a line
        // break stop at "abcd" (4 + 2 is 6).
        size_t length = std::strlen(piece);
        if (out.size() + length > maxBytes) break;  // cut like the fixed buffer, never mid-escape
        out.append(piece, length);
    }
    return out;
}

LogCapture::LogCapture() {
    std::lock_guard guard(captureLock);
    activeCapture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard guard(captureLock);
    activeCapture = nullptr;
}

// Returns a copy, so the caller can walk through it while other threads go on logging.
std::vector<std::string> LogCapture::lines() const {
    std::lock_guard guard(lock_);
    return lines_;
}

size_t LogCapture::count(std::string_view needle) const {
    std::lock_guard guard(lock_);
    size_t n = 0;
    // Counts lines, not occurrences: a line holding the needle twice adds 1.
    for (const auto& line : lines_) n += line.find(needle) != std::string::npos;
    return n;
}

void LogCapture::clear() {
    std::lock_guard guard(lock_);
    lines_.clear();
}

void LogCapture::add(std::string_view line) {
    std::lock_guard guard(lock_);
    lines_.emplace_back(line);
}

}  // namespace lmv_platform

// Each use defines a global function with its own stack buffer, so threads logging at once share
// no formatting space. The buffer must stay an array for sizeof to give its full size.
#define LMV_DEFINE_LOGGER(name, size)                                    \
    void name(const char* format, ...) {                                 \
        char buffer[size];                                               \
        va_list args;                                                    \
        va_start(args, format);                                          \
        lmv_platform::logFormatted(buffer, sizeof buffer, format, args); \
        va_end(args);                                                    \
    }

// The sizes include the terminating zero, so a 512-byte logger keeps at most 511 bytes of text.
LMV_DEFINE_LOGGER(logLine, 2048)
LMV_DEFINE_LOGGER(logPairLine, 512)
LMV_DEFINE_LOGGER(logMotionLine, 1024)
LMV_DEFINE_LOGGER(logPanelLine, 1024)
LMV_DEFINE_LOGGER(logUiLine, 1024)

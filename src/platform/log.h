// Diagnostic lines: one message per line, printf-style, into a fixed buffer (longer text is
// cut), written to the debug output (standard error here) followed by a separate "\n".
//
// Set LMV_LOG=off in the environment to silence the output (benchmarks). Tests capture
// lines with lmv_platform::LogCapture.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#if defined(__MINGW32__)
// The Windows build formats with the C runtime's standard-conforming printf (%zu and all).
#define LMV_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define LMV_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

// The general logger (2048-byte buffer).
void logLine(const char* format, ...) LMV_PRINTF_FORMAT(1, 2);
// The pairing line's logger (512-byte buffer).
void logPairLine(const char* format, ...) LMV_PRINTF_FORMAT(1, 2);
// The motion receiver's, panel's and web tools' loggers (1024-byte buffers).
void logMotionLine(const char* format, ...) LMV_PRINTF_FORMAT(1, 2);
void logPanelLine(const char* format, ...) LMV_PRINTF_FORMAT(1, 2);
void logUiLine(const char* format, ...) LMV_PRINTF_FORMAT(1, 2);

// The form every logger has, for components that take their logger as a parameter.
using LogFn = void (*)(const char* format, ...);

namespace lmv_platform {

// Formats into a buffer of `bufferSize` bytes (cutting longer text) and emits the line, its
// control bytes escaped.
void logFormatted(char* buffer, size_t bufferSize, const char* format, va_list args);

// Control bytes written as \n, \r, \t or \xHH; at most `maxBytes` bytes, never cut inside an
// escape.
std::string escapeControlBytes(std::string_view text, size_t maxBytes);

// Collects every line logged while it lives, from any thread, instead of printing them.
// One capture at a time.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Lines that contain `needle`.
    size_t count(std::string_view needle) const;
    bool contains(std::string_view needle) const { return count(needle) > 0; }
    void clear();

    void add(std::string_view line);

  private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

}  // namespace lmv_platform

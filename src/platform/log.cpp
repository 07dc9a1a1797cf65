#include "platform/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lmv_platform {

namespace {

// Guards activeCapture, so a capture never goes away while another thread adds to it.
std::mutex captureLock;
LogCapture* activeCapture = nullptr;

bool outputSilenced() {
    static const bool silenced = [] {
        const char* value = std::getenv("LMV_LOG");
        return value && std::strcmp(value, "off") == 0;
    }();
    return silenced;
}

void emit(const char* text) {
    {
        std::lock_guard guard(captureLock);
        if (activeCapture) {
            activeCapture->add(text);
            return;
        }
    }
    if (outputSilenced()) return;
    // Two writes, as the debugger stream gets them: the message, then its line break.
    std::fputs(text, stderr);
    std::fputs("\n", stderr);
}

}  // namespace

void logFormatted(char* buffer, size_t bufferSize, const char* format, va_list args) {
    if (bufferSize == 0) return;
    if (std::vsnprintf(buffer, bufferSize, format, args) < 0) buffer[0] = '\0';
    emit(buffer);
}

LogCapture::LogCapture() {
    std::lock_guard guard(captureLock);
    activeCapture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard guard(captureLock);
    activeCapture = nullptr;
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard guard(lock_);
    return lines_;
}

size_t LogCapture::count(std::string_view needle) const {
    std::lock_guard guard(lock_);
    size_t n = 0;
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

#define LMV_DEFINE_LOGGER(name, size)                                    \
    void name(const char* format, ...) {                                 \
        char buffer[size];                                               \
        va_list args;                                                    \
        va_start(args, format);                                          \
        lmv_platform::logFormatted(buffer, sizeof buffer, format, args); \
        va_end(args);                                                    \
    }

LMV_DEFINE_LOGGER(logLine, 2048)
LMV_DEFINE_LOGGER(logPairLine, 512)
LMV_DEFINE_LOGGER(logMotionLine, 1024)
LMV_DEFINE_LOGGER(logPanelLine, 1024)
LMV_DEFINE_LOGGER(logUiLine, 1024)

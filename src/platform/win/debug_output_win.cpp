// Tapping this process's diagnostic output: the plug-in and the host share the C runtime's
// standard error, so a file put in its place sees every line either writes, and a thread
// follows the file as it grows.
//
// Not a pipe: under Wine, a synchronous write to a pipe whose bytes the reading thread had
// already taken now and then never returned on a loaded machine (the main thread held for good
// in the middle of a log line). A write to a file never waits for a reader.
// clang-format off
#include <windows.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/debug_output.h"
#include "platform/debug_output_lines.h"

namespace lmv_platform {

namespace {

constexpr DWORD kFollowPauseMs = 5;  // between looks at a file that has not grown

int originalStderr = -1;
std::atomic<bool> stopping{false};
std::thread reader;

// A file of our own in the temporary folder that goes with its last handle.
bool makeTapFile(HANDLE* writeEnd, HANDLE* readEnd) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || !GetTempFileNameW(folder, L"lmv", 0, path))
        return false;
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    *writeEnd = CreateFileW(path, GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (*writeEnd == INVALID_HANDLE_VALUE) {
        DeleteFileW(path);
        return false;
    }
    *readEnd = CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (*readEnd == INVALID_HANDLE_VALUE) {
        CloseHandle(*writeEnd);
        return false;
    }
    return true;
}

// Reader thread: delivers what the file holds beyond what it has read, until told to stop
// and nothing is left.
void follow(HANDLE file, int echo, const std::function<void(std::string_view)>& watcher) {
    std::string pending;
    char chunk[4096];
    for (;;) {
        bool stopAfterThisLook = stopping.load();
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) break;
        if (got > 0) {
            _write(echo, chunk, got);
            deliverLines(pending, std::string_view(chunk, got), watcher);
            continue;
        }
        if (stopAfterThisLook) break;
        Sleep(kFollowPauseMs);
    }
    CloseHandle(file);
}

}  // namespace

bool tapDebugOutput(std::function<void(std::string_view line)> watcher) {
    if (originalStderr >= 0) return false;
    HANDLE writeEnd = INVALID_HANDLE_VALUE, readEnd = INVALID_HANDLE_VALUE;
    if (!makeTapFile(&writeEnd, &readEnd)) return false;
    int writeFd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
    if (writeFd < 0) {
        CloseHandle(writeEnd);
        CloseHandle(readEnd);
        return false;
    }
    originalStderr = _dup(2);
    if (originalStderr < 0 || _dup2(writeFd, 2) != 0) {
        if (originalStderr >= 0) _close(originalStderr);
        originalStderr = -1;
        _close(writeFd);
        CloseHandle(readEnd);
        return false;
    }
    _close(writeFd);
    stopping = false;
    int echo = originalStderr;
    reader = std::thread(
        [readEnd, echo, watcher = std::move(watcher)] { follow(readEnd, echo, watcher); });
    return true;
}

void untapDebugOutput() {
    if (originalStderr < 0) return;
    _dup2(originalStderr, 2);
    stopping = true;
    if (reader.joinable()) reader.join();
    _close(originalStderr);
    originalStderr = -1;
}

}  // namespace lmv_platform

// Tapping this process's diagnostic output: the plug-in and the host share the C runtime's
// standard error, so a pipe put in its place sees every line either writes.
#include <fcntl.h>
#include <io.h>

#include <string>
#include <thread>

#include "platform/debug_output.h"
#include "platform/debug_output_lines.h"

namespace lmv_platform {

namespace {

int originalStderr = -1;
std::thread reader;

}  // namespace

bool tapDebugOutput(std::function<void(std::string_view line)> watcher) {
    if (originalStderr >= 0) return false;
    int fds[2];
    if (_pipe(fds, 65536, _O_BINARY | _O_NOINHERIT) != 0) return false;
    originalStderr = _dup(2);
    if (originalStderr < 0 || _dup2(fds[1], 2) != 0) {
        _close(fds[0]);
        _close(fds[1]);
        return false;
    }
    _close(fds[1]);
    int readEnd = fds[0], echo = originalStderr;
    reader = std::thread([readEnd, echo, watcher = std::move(watcher)] {
        std::string pending;
        char chunk[4096];
        for (;;) {
            int n = _read(readEnd, chunk, sizeof chunk);
            if (n <= 0) break;
            _write(echo, chunk, static_cast<unsigned>(n));
            deliverLines(pending, std::string_view(chunk, static_cast<size_t>(n)), watcher);
        }
        _close(readEnd);
    });
    return true;
}

void untapDebugOutput() {
    if (originalStderr < 0) return;
    _dup2(originalStderr, 2);
    if (reader.joinable()) reader.join();
    _close(originalStderr);
    originalStderr = -1;
}

}  // namespace lmv_platform

/*
 * Puts a pipe in place of standard error and runs one thread that copies each chunk to the saved
 * original descriptor, then cuts it into lines for the watcher. While originalStderr is
 * non-negative a further tap is refused. Untapping has to restore stderr before it joins, because
 * the reader waits until the pipe has no writer left.
 */
#include <unistd.h>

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
    if (pipe(fds) != 0) return false;
    originalStderr = dup(STDERR_FILENO);
    if (originalStderr < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    // Standard error now holds the write end. A second copy left open here would keep read from
    // reaching end of file, and the join in untapDebugOutput would hang.
    close(fds[1]);
    int readEnd = fds[0], echo = originalStderr;
    reader = std::thread([readEnd, echo, watcher = std::move(watcher)] {
        std::string pending;
        char chunk[4096];
        for (;;) {
            ssize_t n = read(readEnd, chunk, sizeof chunk);
            if (n <= 0) break;
            ssize_t written = 0;
            while (written < n) {
                ssize_t w = write(echo, chunk + written, static_cast<size_t>(n - written));
                // A failed echo drops the rest of this chunk from the original output, but the
                // watcher still gets all of it.
                if (w <= 0) break;
                written += w;
            }
            deliverLines(pending, std::string_view(chunk, static_cast<size_t>(n)), watcher);
        }
        close(readEnd);
    });
    return true;
}

void untapDebugOutput() {
    if (originalStderr < 0) return;
    // Restoring stderr closes the pipe's last write end, which ends the reader.
    dup2(originalStderr, STDERR_FILENO);
    if (reader.joinable()) reader.join();
    close(originalStderr);
    originalStderr = -1;
}

}  // namespace lmv_platform

/*
 * Runs other programs and talks to them through pipes. One side of the code keeps a long-lived
 * program: start() spawns it and stores its id and our two pipe ends, writeSome() and read() use
 * those ends, and finish(), also run by the destructor, closes the writing end and reaps the
 * child. The other side, captureProgramOutput(), does a whole run in one call under a single
 * deadline. Both go through spawn(). The remaining functions are small file and path queries.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/folders.h"
#include "platform/piped_program.h"

extern char** environ;

namespace lmv_platform {

namespace {

// Setting -1 makes a second call harmless: the number could by then belong to another open file.
void closeDescriptor(intptr_t& fd) {
    if (fd >= 0) ::close(static_cast<int>(fd));
    fd = -1;
}

// Waits for the child without blocking longer than `timeoutMs`; true once it is reaped.
bool reap(pid_t pid, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        // A failure other than EINTR, such as ECHILD when there is no such child, also ends the
        // wait.
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        // Checked after waitpid, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Starts `argv` with the descriptors `actions` arranges; the child's id, or 0 with `error`.
pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions, int* error) {
    // The pointers borrow the strings of `argv`, which must stay alive until posix_spawn returns;
    // the list has to end with a null.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    *error = posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ);
    // Destroyed on success and failure alike, so a caller must not touch its actions after this
    // call.
    posix_spawn_file_actions_destroy(actions);
    return *error == 0 ? pid : 0;
}

}  // namespace

PipedProgram::~PipedProgram() {
    finish(0);
    closeDescriptor(fromProgram_);
}

bool PipedProgram::start(const std::vector<std::string>& argv, const std::string& logFile,
                         std::string* problem) {
    if (argv.empty()) return false;
    int toChild[2], fromChild[2];
    // Close-on-exec matters here: a program that inherited our writing end would hold its own
    // input open and never see it end.
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        if (problem) *problem = std::strerror(errno);
        return false;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        if (problem) *problem = std::strerror(errno);
        ::close(toChild[0]);
        ::close(toChild[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so only descriptors 3 and 4 reach the program.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 3);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 4);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char* output = logFile.empty() ? "/dev/null" : logFile.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Standard error becomes a copy of descriptor 1, so this has to follow the open above; both
    // then append to one file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int spawned = 0;
    // Our copies of the program's ends are closed right after the spawn; with fromChild[1] still
    // open here, read() would never report the end of output.
    pid_t pid = spawn(argv, &actions, &spawned);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (spawned != 0) {
        if (problem) *problem = std::strerror(spawned);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return false;
    }
    // Our writing end never waits (the program's end keeps its own, blocking, state).
    fcntl(toChild[1], F_SETFL, fcntl(toChild[1], F_GETFL) | O_NONBLOCK);
    id_ = pid;
    toProgram_ = toChild[1];
    fromProgram_ = fromChild[0];
    return true;
}

long PipedProgram::writeSome(std::string_view bytes) {
    if (toProgram_ < 0) return -1;
    size_t taken = 0;
    // With room for 65536 of 100000 bytes, the first write takes 65536, the next gets EAGAIN, and
    // 65536 is returned.
    while (taken < bytes.size()) {
        // MSG_NOSIGNAL exists only for sockets: a pipe whose reader is gone raises SIGPIPE,
        // which would end the host. Block it for this thread while writing.
        sigset_t pipeSignal, previous;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        ssize_t written =
            ::write(static_cast<int>(toProgram_), bytes.data() + taken, bytes.size() - taken);
        // Saved at once, since the signal calls below may change errno.
        int error = errno;
        if (written < 0 && error == EPIPE) {
            // Take the pending signal before unblocking, so it is never delivered.
            struct timespec none = {0, 0};
            sigtimedwait(&pipeSignal, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (written < 0) {
            if (error == EINTR) continue;
            if (error == EAGAIN || error == EWOULDBLOCK) break;  // full: the rest waits
            // Reported even when earlier rounds of this call took some bytes.
            return -1;
        }
        taken += static_cast<size_t>(written);
    }
    return static_cast<long>(taken);
}

long PipedProgram::read(char* buffer, size_t size) {
    if (fromProgram_ < 0) return 0;
    for (;;) {
        ssize_t got = ::read(static_cast<int>(fromProgram_), buffer, size);
        if (got < 0 && errno == EINTR) continue;
        // Besides the 0 at the end of output, a failed read gives -1.
        return got < 0 ? -1 : static_cast<long>(got);
    }
}

void PipedProgram::finish(int graceMs) {
    // This comes before the wait: the end of its input is what tells the program to stop within
    // the grace time. The reading end stays open until destruction, as the reader thread may still
    // be inside read().
    closeDescriptor(toProgram_);
    if (id_ <= 0) return;
    pid_t pid = static_cast<pid_t>(id_);
    if (!reap(pid, graceMs)) {
        ::kill(pid, SIGKILL);
        reap(pid, 5000);
    }
    // Zero makes a second call return early, so a process id the system has reused is never
    // killed.
    id_ = 0;
}

bool captureProgramOutput(const std::vector<std::string>& argv, size_t limit, int timeoutMs,
                          std::string* out) {
    if (argv.empty()) return false;
    int fromChild[2];
    if (pipe2(fromChild, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int spawned = 0;
    pid_t pid = spawn(argv, &actions, &spawned);
    ::close(fromChild[1]);
    if (spawned != 0) {
        ::close(fromChild[0]);
        return false;
    }
    // Cleared only once the program runs; on the earlier failures `out` keeps its old content.
    out->clear();
    char buffer[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool inTime = true;
    for (;;) {
        // Worked out anew each round, so the timeout covers the whole output: of 1000 ms, 300
        // spent leave 700 for the next poll.
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        pollfd ready{fromChild[0], POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, left) == 0) {
            inTime = false;
            break;
        }
        ssize_t got = ::read(fromChild[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Output past the limit is still read but dropped, so the program does not block on a full
        // pipe. With a limit of 5000, two full chunks of 4096 keep 4096 and then 904 bytes.
        if (out->size() < limit)
            out->append(buffer, std::min(static_cast<size_t>(got), limit - out->size()));
    }
    ::close(fromChild[0]);
    if (!inTime) ::kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return inTime && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string makeTemporaryFolder(const std::string& prefix) {
    std::string base = environmentValue("TMPDIR");
    if (base.empty()) base = "/tmp";
    std::string pattern = base + "/" + prefix + "XXXXXX";
    // mkdtemp writes the chosen name over the X's in `pattern` itself.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

bool isRunnableFile(const std::string& path) {
    struct stat info {};
    // The regular-file test is needed because folders usually carry the execute bit too.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string pathForProgram(const std::string& path) {
    return path;
}

void removeTemporaryFolder(const std::string& path) {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing; links are removed, not followed.
    std::filesystem::remove_all(path, ignored);
}

bool runningAsSuperuser() {
    return geteuid() == 0;
}

std::string systemChromiumPath() {
    return "/usr/bin/chromium";
}

}  // namespace lmv_platform

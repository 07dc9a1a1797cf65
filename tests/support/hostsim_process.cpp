/*
 * Starts hostsim with fork and exec, and talks to it over a Unix socket, one line for each request
 * and answer. The constructor launches the child and, if asked, waits for its control socket;
 * requests are possible only after that. The exit status doubles as a state: while it is negative
 * the child has not been reaped and may still be signalled. Output and log are read back from
 * files the child writes.
 */
#include "support/hostsim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace lmv_test {

std::string hostsimBinary() {
    return LMV_HOSTSIM_BINARY;
}

std::string pluginFile() {
    return LMV_PLUGIN_FILE;
}

HostsimProcess::HostsimProcess(std::vector<std::string> arguments, bool withControl) {
    std::string control = (folder_ / "control.sock").string();
    std::vector<std::string> args{hostsimBinary()};
    if (withControl) {
        args.push_back("--control");
        args.push_back(control);
    }
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::string out = (folder_ / "stdout").string(), err = (folder_ / "stderr").string();
    std::string appData = folder_.path().string();
    pid_ = fork();
    if (pid_ == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        setenv("APPDATA", appData.c_str(), 1);
        std::vector<char*> argv;
        // These pointers refer to the strings in args, which must stay unchanged until execv. The
        // null that follows marks the end of the list.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied
        // from the test process, which exit would run and flush a second time.
        _exit(127);
    }
    // A failure here is not reported at once: control_ stays -1 and request() then returns an
    // empty answer.
    if (withControl) connectControl();
}

HostsimProcess::~HostsimProcess() {
    if (control_ >= 0) close(control_);
    // Once reaped, the process number may belong to another process, so no signal is sent then.
    // The wait after SIGKILL keeps a zombie from staying behind.
    if (pid_ > 0 && exitStatus_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool HostsimProcess::connectControl() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (folder_ / "control.sock").string();
    std::memcpy(address.sun_path, path.c_str(), path.size());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The child needs time to create its socket, so refused attempts are repeated, each with a new
    // descriptor.
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            control_ = fd;
            return true;
        }
        close(fd);
        // A child that has ended will never listen, so waiting on is pointless. Its status is kept
        // because a process can be reaped only once.
        if (waitpid(pid_, &exitStatus_, WNOHANG) == pid_) {
            exitStatus_ = WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : 128;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string HostsimProcess::request(const std::string& json) {
    if (control_ < 0) return {};
    std::string line = json + "\n";
    // MSG_NOSIGNAL turns a write to a dead hostsim into an error instead of a SIGPIPE that would
    // end the test run.
    if (send(control_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        return {};
    std::string answer;
    char c;
    while (true) {
        pollfd p{control_, POLLIN, 0};
        // Reading single bytes takes nothing beyond the newline. The ten seconds apply to each
        // byte, not to the whole answer.
        if (poll(&p, 1, 10000) <= 0 || recv(control_, &c, 1, 0) != 1) return {};
        if (c == '\n') return answer;
        answer += c;
    }
}

int HostsimProcess::waitForExit(int timeoutMs) {
    if (exitStatus_ >= 0) return exitStatus_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // Death by a signal is reported as the shell does: SIGKILL, number 9, gives 137.
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitStatus_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The stored status stays negative, so a later call can wait again and the destructor still
    // kills the child.
    return -1;
}

void HostsimProcess::terminate() {
    // Does not wait for the end; waitForExit() collects the status.
    if (pid_ > 0 && exitStatus_ < 0) kill(pid_, SIGTERM);
}

std::string HostsimProcess::output() const {
    return readFile(folder_ / "stdout");
}

std::string HostsimProcess::log() const {
    return readFile(folder_ / "stderr");
}

}  // namespace lmv_test

// A program we talk to over a pipe pair of its own, beside its standard streams: what we
// write arrives on its descriptor 3, and what it writes on its descriptor 4 reaches us (a
// browser's debugging pipe). The program is ours alone: when we close our end it sees the end
// of its input, and whatever is left is ended by force. The Windows build, which runs under
// Wine, starts a Unix program (argv[0] a Unix path) through the system's shell, the pipes
// being named ones (FIFOs) that both sides open as files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lmv_platform {

class PipedProgram {
  public:
    PipedProgram() = default;
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;
    // Ends the program as finish() does.
    ~PipedProgram();

    // Starts `argv` (argv[0] a path). Its standard output and error go to `logFile` when
    // given, else nowhere. False, with `problem` saying why, when it cannot be started.
    bool start(const std::vector<std::string>& argv, const std::string& logFile,
               std::string* problem);
    // Takes what the pipe holds of `bytes` now, never waiting for the program to read: the
    // count taken (0 while the pipe is full), -1 once the program no longer reads. One
    // writing thread at a time.
    long writeSome(std::string_view bytes);
    // Blocks until the program writes; the byte count, 0 at the end of its output. One
    // reader thread only.
    long read(char* buffer, size_t size);
    // Closes our writing end, waits up to `graceMs` for the program to end, then ends it by
    // force. Call once the reader has been told to stop; safe to call twice.
    void finish(int graceMs);
    // The program's process id (0 before start).
    long id() const { return id_; }

  private:
    struct Writer;  // the Windows build's writing thread, which owns the writing end

    long id_ = 0;
    std::shared_ptr<Writer> writer_;
    intptr_t toProgram_ = -1;    // our writing end (POSIX; the Windows writer holds its own)
    intptr_t fromProgram_ = -1;  // our reading end
    std::string pipeFolder_;     // where the pipes live when they are named ones (Wine)
};

// Runs `argv` and gives its standard output (up to `limit` bytes); false when it could not be
// run, did not exit with 0, or was still running after `timeoutMs` (it is then ended).
bool captureProgramOutput(const std::vector<std::string>& argv, size_t limit, int timeoutMs,
                          std::string* out);

// Makes a new, empty folder of its own under the system's temporary folder, its name starting
// with `prefix`; empty on failure.
std::string makeTemporaryFolder(const std::string& prefix);

// True when `path` names a file we may run.
bool isRunnableFile(const std::string& path);

// Removes a folder from makeTemporaryFolder with everything a program left in it (sockets,
// FIFOs, links). Under Wine the Unix side does it, without waiting: Wine's own file calls
// spin on such entries.
void removeTemporaryFolder(const std::string& path);

// `path` (one of ours, from makeTemporaryFolder) as the program sees it: the same on Linux;
// under Wine, where the program is a Unix one, the Unix path behind the drive letter.
std::string pathForProgram(const std::string& path);

// True when this process runs as the superuser (a browser then needs its sandbox off).
bool runningAsSuperuser();

// Where the system keeps its Chromium program (Debian's package; under Wine the same file
// through the drive that maps the root folder).
std::string systemChromiumPath();

}  // namespace lmv_platform

// Under Wine a Windows program can start a Unix one, but gets no handle it can wait on or
// end: the shell that starts the program writes its process id (the program's, after exec)
// beside the pipes; /proc tells whether it still runs, and kill(1) ends it. The pipes are
// FIFOs: the shell opens them as the program's descriptors 3 and 4, we open them as files.
// Wine opens a FIFO at once, whether or not anyone holds its other end.
// clang-format off
#include <windows.h>
// clang-format on

#include <atomic>
#include <algorithm>
#include <string>
#include <mutex>
#include <condition_variable>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/piped_program.h"
#include "platform/utf.h"
#include "platform/win/command_line_win.h"

namespace lmv_platform {

namespace {

constexpr char kShell[] = "Z:\\bin\\sh";
constexpr char kKill[] = "Z:\\bin\\kill";
// The shell needs a moment to make the pipes and open its ends.
constexpr int kPipeWaitMs = 10000;

std::u16string wide(const std::string& text) {
    return utf8ToUtf16(text);
}

// A Unix path as Wine's drive Z: shows it, and back.
std::string windowsPathOf(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

bool startDetached(const std::vector<std::string>& argv) {
    std::u16string line = windowsCommandLine(argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// A file of /proc, which names no size: read until its end.
bool readProcessFile(const std::string& path, std::string* text) {
    HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t*>(wide(path).c_str()), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    text->clear();
    char buffer[4096];
    DWORD got = 0;
    while (text->size() < (1u << 20) && ReadFile(file, buffer, sizeof buffer, &got, nullptr) &&
           got > 0)
        text->append(buffer, got);
    CloseHandle(file);
    return true;
}

// True while the Unix process runs (a zombie has ended).
bool unixProcessRuns(long pid) {
    std::string stat;
    if (!readProcessFile("Z:\\proc\\" + std::to_string(pid) + "\\stat", &stat)) return false;
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool waitUntilGone(long pid, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (unixProcessRuns(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Sleep(10);
    }
    return true;
}

// The shell's set-up as seen from here: each step is awaited until it is done, the shell has
// ended without doing it, or the set-up's time is up.
class ShellSetUp {
  public:
    explicit ShellSetUp(std::string folder) : folder_(std::move(folder)) {}

    // Opens one of the pipes once the shell has made it.
    HANDLE openPipe(const char* name, DWORD access) {
        std::u16string path = wide(folder_ + "\\" + name);
        HANDLE handle = INVALID_HANDLE_VALUE;
        await([&] {
            handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), access, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
            return handle != INVALID_HANDLE_VALUE;
        });
        return handle;
    }
    bool fileAppears(const char* name) {
        std::u16string path = wide(folder_ + "\\" + name);
        return await([&] {
            return GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str())) !=
                   INVALID_FILE_ATTRIBUTES;
        });
    }
    // The shell's process id (the program's once it runs); 0 when it wrote none.
    long id() {
        if (id_ <= 0) {
            std::string pid;
            readWholeFile(pathFromUtf8(folder_ + "\\pid"), 64, &pid);
            id_ = std::atol(pid.c_str());
        }
        return id_;
    }

  private:
    template <class Step>
    bool await(Step done) {
        for (;;) {
            if (done()) return true;
            // Its id comes first, so a shell that has no id yet has not got far.
            if (id() > 0 && !unixProcessRuns(id_)) return done();
            if (std::chrono::steady_clock::now() >= deadline_) return false;
            Sleep(10);
        }
    }

    std::string folder_;
    long id_ = 0;
    std::chrono::steady_clock::time_point deadline_ =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kPipeWaitMs);
};

}  // namespace

PipedProgram::~PipedProgram() {
    finish(0);
    if (fromProgram_ != -1) CloseHandle(reinterpret_cast<HANDLE>(fromProgram_));
    fromProgram_ = -1;
    if (!pipeFolder_.empty()) removeTemporaryFolder(pipeFolder_);
}

// Win32 offers no write that returns at once on these pipes (FIFOs opened as files under
// Wine), so a thread of its own does the waiting: writeSome() hands it bytes up to a bound
// and returns. The thread owns the writing end: it closes it once told to stop with nothing
// left, or when a write fails (the program is gone or was ended).
struct PipedProgram::Writer {
    static constexpr size_t kMostQueued = 4u << 20;  // with what is being written

    HANDLE handle = INVALID_HANDLE_VALUE;
    std::mutex lock;  // guards the four below
    std::condition_variable wake;
    std::string queued;
    size_t writing = 0;  // bytes taken off `queued` and not yet written
    bool stop = false;
    bool broken = false;
    HANDLE thread = nullptr;

    static DWORD WINAPI start(void* self) {
        // The thread's own reference: the writer outlives a program that lets go of it.
        auto writer = std::move(*static_cast<std::shared_ptr<Writer>*>(self));
        delete static_cast<std::shared_ptr<Writer>*>(self);
        writer->run();
        return 0;
    }

    void run() {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            wake.wait(held, [this] { return stop || !queued.empty(); });
            if (queued.empty()) break;  // told to stop, nothing left
            std::string chunk;
            chunk.swap(queued);
            writing = chunk.size();
            held.unlock();
            bool written = writeAll(chunk);
            held.lock();
            writing = 0;
            if (!written) {
                broken = true;
                queued.clear();
                break;
            }
        }
        held.unlock();
        CloseHandle(handle);
    }

    bool writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            DWORD written = 0;
            DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
            if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0)
                return false;
            bytes.remove_prefix(written);
        }
        return true;
    }
};

bool PipedProgram::start(const std::vector<std::string>& argv, const std::string& logFile,
                         std::string* problem) {
    if (argv.empty()) return false;
    pipeFolder_ = makeTemporaryFolder("lmv-pipe-");
    if (pipeFolder_.empty()) {
        if (problem) *problem = "no folder for the pipes";
        return false;
    }
    std::string unixFolder = pathForProgram(pipeFolder_);
    // The folder and log come as arguments, never inside the script's text.
    std::vector<std::string> command = {
        kShell,
        "-c",
        "d=$1; log=$2; shift 2; "
        "echo $$ >\"$d/pid.part\" && mv \"$d/pid.part\" \"$d/pid\" && [ -x \"$1\" ] && "
        "mkfifo \"$d/in\" \"$d/out\" && exec 3<\"$d/in\" 4>\"$d/out\" && "
        ": >\"$d/ready\" || exit 1; "
        "exec \"$@\" </dev/null >>\"$log\" 2>&1",
        "sh",
        unixFolder,
        logFile.empty() ? "/dev/null" : pathForProgram(logFile)};
    command.insert(command.end(), argv.begin(), argv.end());
    if (!startDetached(command)) {
        if (problem) *problem = "cannot start the system's shell";
        return false;
    }
    // Our opens never wait for the shell's, and a read before the shell holds "out" would be
    // the end of the stream: the shell's "ready" says it holds both ends. Its opens wait for
    // ours, so ours come first.
    ShellSetUp shell(pipeFolder_);
    HANDLE toProgram = shell.openPipe("in", GENERIC_WRITE);
    HANDLE fromProgram = toProgram == INVALID_HANDLE_VALUE ? INVALID_HANDLE_VALUE
                                                           : shell.openPipe("out", GENERIC_READ);
    bool ready = fromProgram != INVALID_HANDLE_VALUE && shell.fileAppears("ready");
    if (!ready || shell.id() <= 0) {
        if (toProgram != INVALID_HANDLE_VALUE) CloseHandle(toProgram);
        if (fromProgram != INVALID_HANDLE_VALUE) CloseHandle(fromProgram);
        if (shell.id() > 0) startDetached({kKill, "-KILL", std::to_string(shell.id())});
        if (problem)
            *problem = isRunnableFile(argv[0]) ? "the program did not open its pipes"
                                               : "cannot run " + argv[0];
        return false;
    }
    id_ = shell.id();
    writer_ = std::make_shared<Writer>();
    writer_->handle = toProgram;
    auto* reference = new std::shared_ptr<Writer>(writer_);
    writer_->thread = CreateThread(nullptr, 0, &Writer::start, reference, 0, nullptr);
    if (!writer_->thread) {
        delete reference;
        CloseHandle(toProgram);
        writer_.reset();
    }
    fromProgram_ = reinterpret_cast<intptr_t>(fromProgram);
    return true;
}

long PipedProgram::writeSome(std::string_view bytes) {
    if (!writer_) return -1;
    std::lock_guard<std::mutex> held(writer_->lock);
    if (writer_->broken || writer_->stop) return -1;
    size_t inUse = writer_->queued.size() + writer_->writing;
    size_t room = Writer::kMostQueued - std::min(Writer::kMostQueued, inUse);
    size_t taken = std::min(room, bytes.size());
    writer_->queued.append(bytes.data(), taken);
    if (taken) writer_->wake.notify_one();
    return static_cast<long>(taken);
}

long PipedProgram::read(char* buffer, size_t size) {
    if (fromProgram_ == -1) return 0;
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(fromProgram_), buffer,
                  static_cast<DWORD>(std::min<size_t>(size, 1u << 20)), &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return static_cast<long>(got);
}

// The writer closes our end once what was queued is written, so the program sees the end
// of its input; a program that reads no more is ended by force, which ends a waiting write.
void PipedProgram::finish(int graceMs) {
    if (writer_) {
        std::lock_guard<std::mutex> held(writer_->lock);
        writer_->stop = true;
        writer_->wake.notify_one();
    }
    if (id_ > 0 && !waitUntilGone(id_, graceMs)) {
        startDetached({kKill, "-KILL", std::to_string(id_)});
        waitUntilGone(id_, 5000);
    }
    id_ = 0;
    if (writer_) {
        // A write the ended program left waiting (Wine does not always end it) is cancelled;
        // failing that, the thread is let go with its own reference and ends when it can.
        if (WaitForSingleObject(writer_->thread, 2000) != WAIT_OBJECT_0) {
            CancelSynchronousIo(writer_->thread);
            WaitForSingleObject(writer_->thread, 2000);
        }
        CloseHandle(writer_->thread);
        writer_.reset();
    }
}

bool captureProgramOutput(const std::vector<std::string>& argv, size_t limit, int timeoutMs,
                          std::string* out) {
    if (argv.empty()) return false;
    std::string folder = makeTemporaryFolder("lmv-run-");
    if (folder.empty()) return false;
    std::vector<std::string> command = {
        kShell, "-c",
        "d=$1; shift; \"$@\" >\"$d/output\" 2>/dev/null </dev/null & echo $! >\"$d/pid\"; "
        "wait $!; echo $? >\"$d/status.part\"; mv \"$d/status.part\" \"$d/status\"",
        "sh", pathForProgram(folder)};
    command.insert(command.end(), argv.begin(), argv.end());
    bool ran = startDetached(command);
    std::string status;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ran && readWholeFile(pathFromUtf8(folder + "\\status"), 64, &status) != ReadStatus::Ok) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::string pid;
            readWholeFile(pathFromUtf8(folder + "\\pid"), 64, &pid);
            if (long id = std::atol(pid.c_str()); id > 0)
                startDetached({kKill, "-KILL", std::to_string(id)});
            ran = false;
        } else {
            Sleep(10);
        }
    }
    bool ok = ran && std::atoi(status.c_str()) == 0 &&
              readWholeFile(pathFromUtf8(folder + "\\output"), 64u << 20, out) == ReadStatus::Ok;
    if (ok && out->size() > limit) out->resize(limit);
    removeTemporaryFolder(folder);
    return ok;
}

std::string makeTemporaryFolder(const std::string& prefix) {
    std::string base = environmentValue("TMPDIR");
    if (base.empty() || base[0] != '/') base = "/tmp";
    static std::atomic<unsigned> sequence{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "%08lx%04x",
                      static_cast<unsigned long>(GetCurrentProcessId()),
                      (static_cast<unsigned>(GetTickCount64()) + sequence++) & 0xFFFF);
        std::string folder = windowsPathOf(base + "/" + prefix + name);
        if (CreateDirectoryW(reinterpret_cast<const wchar_t*>(wide(folder).c_str()), nullptr))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

void removeTemporaryFolder(const std::string& folder) {
    startDetached({"Z:\\bin\\rm", "-rf", pathForProgram(folder)});
}

std::string pathForProgram(const std::string& path) {
    if (path.size() < 2 || (path[0] != 'Z' && path[0] != 'z') || path[1] != ':') return path;
    std::string unixPath = path.substr(2);
    for (char& c : unixPath)
        if (c == '\\') c = '/';
    return unixPath.empty() ? "/" : unixPath;
}

bool isRunnableFile(const std::string& path) {
    std::string local = !path.empty() && path[0] == '/' ? windowsPathOf(path) : path;
    DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide(local).c_str()));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Wine runs us as a Unix user; its process file says which.
bool runningAsSuperuser() {
    std::string status;
    if (!readProcessFile("Z:\\proc\\self\\status", &status)) return false;
    size_t uid = status.find("\nUid:");
    return uid != std::string::npos && std::atoi(status.c_str() + uid + 5) == 0;
}

std::string systemChromiumPath() {
    return "/usr/bin/chromium";
}

}  // namespace lmv_platform

/*
 * Reads and replaces whole files with POSIX calls, resuming transfers that a signal interrupts. A
 * replacement is written to a temporary neighbour, synced, closed and renamed, and the rename
 * happens only if everything before it succeeded. Error texts are built from errno, so failure()
 * has to run before another system call can overwrite it. Two atomic flags let tests force a read
 * or write error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/files.h"

namespace lmv_platform {

namespace {

std::atomic<bool> writeFails{false};
std::atomic<bool> readFails{false};

std::string failure(const char* step) {
    // Saved first, because building the string may change errno. A result looks like "cannot
    // replace file: Permission denied (13)".
    int error = errno;
    return std::string(step) + ": " + std::strerror(error) + " (" + std::to_string(error) + ")";
}

bool writeAll(int fd, std::string_view content) {
    if (writeFails.load()) {
        // Set by hand so that the caller's message is the one a full disk would give.
        errno = ENOSPC;
        return false;
    }
    size_t written = 0;
    while (written < content.size()) {
        // write may take fewer bytes than asked, so each round continues from what has been
        // accepted.
        ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

void syncFolderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    // A bare name such as "state.json" has an empty parent path, which stands for the current
    // folder.
    if (folder.empty()) folder = ".";
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the rename is already done, so a folder that cannot be opened or synced is not
    // reported as a failure.
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

ReadStatus readWholeFile(const std::filesystem::path& path, size_t sizeLimit, std::string* out) {
    out->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    // Tested after open, so a file that does not exist still reports Missing.
    if (readFails.load()) {
        close(fd);
        errno = EIO;
        return ReadStatus::Failed;
    }
    struct stat info {};
    // Folders, pipes and devices are refused, since their st_size does not tell how much can be
    // read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return ReadStatus::Failed;
    }
    // The limit itself is excluded: with a sizeLimit of 100, a 99-byte file is read and a 100-byte
    // file is TooLarge.
    if (static_cast<unsigned long long>(info.st_size) >= sizeLimit) {
        close(fd);
        return ReadStatus::TooLarge;
    }
    out->resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < out->size()) {
        ssize_t n = read(fd, out->data() + got, out->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    // A read error, or a file that shrank after fstat, ends the loop early; the partial text is
    // discarded rather than returned as Ok.
    if (got < out->size()) {
        out->clear();
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

bool createPrivateDirectory(const std::filesystem::path& path, std::string* reason) {
    // Parents (a fresh ~/.config, say) get ordinary permissions; only the last level is ours.
    std::filesystem::path parent = path.parent_path();
    if (!parent.empty()) {
        std::error_code error;
        // The error is ignored here: if a parent is still missing, mkdir fails below and supplies
        // the reason.
        std::filesystem::create_directories(parent, error);
    }
    if (mkdir(path.c_str(), 0700) == 0) return true;
    std::string why = failure("cannot create folder");
    struct stat info {};
    // EEXIST also comes up for an ordinary file of that name, so stat confirms a folder. An
    // existing folder keeps its permissions.
    if (errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    if (reason) *reason = why;
    return false;
}

bool replaceFileAtomically(const std::filesystem::path& path, std::string_view content,
                           std::string* reason) {
    // The temporary file sits in the target's own folder because rename cannot move a file between
    // file systems.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (reason) *reason = failure("cannot create temporary file");
        return false;
    }
    // O_CREAT's mode only applies to a new file; an old leftover keeps its own.
    bool ok = fchmod(fd, 0600) == 0 && writeAll(fd, content) && fsync(fd) == 0;
    if (!ok && reason) *reason = failure("cannot write temporary file");
    // close can report a late write error. It counts only when the earlier steps succeeded, so the
    // first reason is kept.
    if (close(fd) != 0 && ok) {
        ok = false;
        if (reason) *reason = failure("cannot write temporary file");
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        if (reason) *reason = failure("cannot replace file");
    }
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    syncFolderOf(path);
    return true;
}

bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

void setFileReadFailsForTesting(bool fails) {
    readFails.store(fails);
}

void setFileWriteFailsForTesting(bool fails) {
    writeFails.store(fails);
}

}  // namespace lmv_platform

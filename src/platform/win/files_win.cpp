// Whole-file reads and replacement with Kernel32. The replacement writes a temporary file,
// flushes it, and moves it over the old one with MoveFileExW (replace, write through), so a
// reader sees the old file or the new one, never a mix.
#include <windows.h>

#include <atomic>

#include "platform/files.h"
#include "platform/utf.h"

namespace lmv_platform {

namespace {

std::atomic<bool> writeFails{false};
std::atomic<bool> readFails{false};

std::wstring wide(const std::filesystem::path& path) {
    return path.wstring();
}

// Callers pass GetLastError() taken right after the failed call. The system text loses its final
// full stop and line break, so error 5 in English reads "step: Access is denied (5)".
std::string failure(const char* step, DWORD error) {
    char text[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.'))
        text[--n] = 0;
    return std::string(step) + ": " + text + " (" + std::to_string(error) + ")";
}

}  // namespace

// The limit is exclusive: with sizeLimit 64, a file of 63 bytes is read and one of 64 is TooLarge.
// Whatever the status, out holds either the whole file or nothing.
ReadStatus readWholeFile(const std::filesystem::path& path, size_t sizeLimit, std::string* out) {
    out->clear();
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadStatus::Missing
                                                                              : ReadStatus::Failed;
    }
    LARGE_INTEGER size{};
    // The test switch acts after the open, so a file that does not exist still reports Missing.
    if (readFails.load() || !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return ReadStatus::Failed;
    }
    if (static_cast<unsigned long long>(size.QuadPart) >= sizeLimit) {
        CloseHandle(file);
        return ReadStatus::TooLarge;
    }
    out->resize(static_cast<size_t>(size.QuadPart));
    size_t got = 0;
    while (got < out->size()) {
        DWORD n = 0;
        // Reads go in pieces of at most 1 MiB, which keeps the count within a DWORD for a file of
        // any size.
        DWORD want = static_cast<DWORD>(std::min<size_t>(out->size() - got, 1u << 20));
        // Zero bytes before the expected size means the file became shorter after it was measured;
        // the check below turns that into Failed.
        if (!ReadFile(file, out->data() + got, want, &n, nullptr) || n == 0) break;
        got += n;
    }
    CloseHandle(file);
    if (got < out->size()) {
        out->clear();
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

bool createPrivateDirectory(const std::filesystem::path& path, std::string* reason) {
    // Per-user folders are already private to their user; parents are made as needed.
    std::error_code ignored;
    // An error here is dropped because CreateDirectoryW then fails too and supplies the reason.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    if (CreateDirectoryW(wide(path).c_str(), nullptr)) return true;
    // Taken before GetFileAttributesW, which can overwrite the last error. An existing folder
    // counts as success, an existing plain file does not.
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    if (reason) *reason = failure("cannot create folder", error);
    return false;
}

bool replaceFileAtomically(const std::filesystem::path& path, std::string_view content,
                           std::string* reason) {
    // The temporary file sits beside the target ("a.json" gives "a.json.tmp"), so the final move
    // stays on one volume; MoveFileExW without the copy flag cannot cross volumes.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    // No sharing: a second writer for the same target fails here while this one is busy.
    // CREATE_ALWAYS empties a leftover from an interrupted run.
    HANDLE file = CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (reason) *reason = failure("cannot create temporary file", GetLastError());
        return false;
    }
    bool ok = true;
    size_t written = 0;
    while (ok && written < content.size()) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - written, 1u << 20));
        if (writeFails.load()) {
            SetLastError(ERROR_DISK_FULL);
            ok = false;
        } else {
            ok = WriteFile(file, content.data() + written, want, &n, nullptr) && n > 0;
        }
        written += n;
    }
    // Empty content never enters the loop, so the simulated failure needs its own check.
    if (ok && content.empty() && writeFails.load()) {
        SetLastError(ERROR_DISK_FULL);
        ok = false;
    }
    // The data must reach the disk before the move, or a crash could leave the new name on
    // incomplete content.
    ok = ok && FlushFileBuffers(file);
    // The reason is built before CloseHandle, which may change the last error.
    if (!ok && reason) *reason = failure("cannot write temporary file", GetLastError());
    CloseHandle(file);
    // The handle has to be closed by now: it was opened without sharing, and the move would fail
    // on a file still open that way.
    if (ok && !MoveFileExW(wide(temporary).c_str(), wide(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        if (reason) *reason = failure("cannot replace file", GetLastError());
    }
    if (!ok) DeleteFileW(wide(temporary).c_str());
    return ok;
}

bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without the replace flag, the rename fails when a file named `to` already exists.
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

void setFileWriteFailsForTesting(bool fails) {
    writeFails.store(fails);
}

void setFileReadFailsForTesting(bool fails) {
    readFails.store(fails);
}

}  // namespace lmv_platform

// Whole-file reads and crash-safe whole-file replacement.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lmv_platform {

enum class ReadStatus { Ok, Missing, TooLarge, Failed };

// Reads the whole file into `out`. Files of `sizeLimit` bytes or more are not read
// (TooLarge), so a hostile or corrupt file cannot make us allocate without bound.
ReadStatus readWholeFile(const std::filesystem::path& path, size_t sizeLimit, std::string* out);

// Creates a folder readable by its owner only, and any missing parents with ordinary
// permissions. An existing folder is fine. On failure `reason` (when given) says why.
bool createPrivateDirectory(const std::filesystem::path& path, std::string* reason = nullptr);

// Replaces `path` with `content` so that a reader sees either the old or the new file, never
// a mix: the text goes to "<path>.tmp" (owner-only), is flushed to disk, renamed over `path`,
// and the folder is flushed so the rename itself survives a power cut. On failure the old
// file is untouched and no ".tmp" file is left behind, and `reason` (when given) names the
// failing step and the system's error.
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view content,
                           std::string* reason = nullptr);

// Renames a file; false when the system refuses.
bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the write step of replaceFileAtomically fail, as a full disk would: tests run as
// root, so permissions cannot simulate it.
void setFileWriteFailsForTesting(bool fails);
// Makes readWholeFile fail on an existing file, as a lock held by backup software or an I/O
// error would.
void setFileReadFailsForTesting(bool fails);

}  // namespace lmv_platform

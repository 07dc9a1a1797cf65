// A fresh folder under the system's temporary folder, removed with its contents at the end.
#pragma once

#include <filesystem>
#include <string>

namespace lmv_test {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Sets (or, with a null value, unsets) an environment variable and restores it afterwards.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value);
    ScopedEnvironment(const char* name, const std::filesystem::path& value)
        : ScopedEnvironment(name, value.string().c_str()) {}
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

// Files' owner/group/other permission bits mean what they say on POSIX systems only; on
// Windows a per-user folder's ACL keeps it private instead.
#ifdef _WIN32
inline constexpr bool kPosixFileModes = false;
#else
inline constexpr bool kPosixFileModes = true;
#endif
// The permission bits (0777 mask) of a file or folder.
inline unsigned fileMode(const std::filesystem::path& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions() &
                                 std::filesystem::perms::mask) &
           0777u;
}

// Sets an environment variable for this process; null (or, on Windows, empty) removes it.
void setEnvironment(const char* name, const char* value);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);

}  // namespace lmv_test

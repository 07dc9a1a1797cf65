/*
 * Gives tests folders, environment variables and small files that they can change without leaving
 * traces. The two classes do their work in the constructor and undo it in the destructor, so an
 * early return from a test cleans up as well. ScopedEnvironment goes through setEnvironment both
 * to set and to restore.
 */
#include "support/temp_folder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace lmv_test {

TempFolder::TempFolder() {
    // A random name, created exclusively: a folder that exists already is never reused.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "lmv-test-%08x%08x", random(), random());
        std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
        std::error_code error;
        // This overload returns false both for a name that exists and for an error, without
        // throwing; either way the next random name is tried.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // The text is copied because the pointer from getenv may not survive the change below. hadOld_
    // tells an unset variable from an empty one.
    if (const char* old = std::getenv(name)) {
        hadOld_ = true;
        old_ = old;
    }
    setEnvironment(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    setEnvironment(name_.c_str(), hadOld_ ? old_.c_str() : nullptr);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace lmv_test

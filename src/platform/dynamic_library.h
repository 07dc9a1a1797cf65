// Loading a plug-in file and finding its entry point, and the folder of a loaded module.
#pragma once

#include <string>

namespace lmv_platform {

class DynamicLibrary {
  public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // False with `error` set (the system's words) when the file cannot be loaded.
    bool open(const std::string& path, std::string* error);
    // The address of an exported symbol, or null.
    void* symbol(const std::string& name) const;
    void close();

  private:
    void* handle_ = nullptr;
};

// The folder holding the module (executable or library) that contains `address`; empty when
// the system cannot tell.
std::string moduleFolderOf(const void* address);

// Keeps the module containing `address` loaded until the process ends, whoever closes it: a
// library whose threads may still run its code must not be unloaded under them.
void keepModuleLoaded(const void* address);

}  // namespace lmv_platform

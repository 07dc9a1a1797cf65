#include <dlfcn.h>

#include <filesystem>

#include "platform/dynamic_library.h"

namespace lmv_platform {

DynamicLibrary::~DynamicLibrary() {
    close();
}

bool DynamicLibrary::open(const std::string& path, std::string* error) {
    close();
    // RTLD_NOW: a library with unresolved symbols fails here, not at some later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_ && error) {
        const char* text = dlerror();
        *error = text ? text : "cannot be loaded";
    }
    return handle_ != nullptr;
}

void* DynamicLibrary::symbol(const std::string& name) const {
    return handle_ ? dlsym(handle_, name.c_str()) : nullptr;
}

void DynamicLibrary::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

std::string moduleFolderOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    std::error_code error;
    auto path = std::filesystem::canonical(info.dli_fname, error);
    if (error) return std::filesystem::path(info.dli_fname).parent_path().string();
    return path.parent_path().string();
}

void keepModuleLoaded(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return;
    // The reference this takes is never given back, and NODELETE outlasts every dlclose.
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace lmv_platform

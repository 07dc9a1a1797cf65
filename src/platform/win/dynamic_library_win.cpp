/*
 * Loads a library, looks up its exports, and finds or pins the module that contains a given
 * address. The class keeps its state in handle_: open() drops the previous library before loading,
 * symbol() reads from the handle, and close() or the destructor releases it. Pointers from
 * symbol() hold only while the library stays loaded.
 */
#include <windows.h>

#include <filesystem>

#include "platform/dynamic_library.h"
#include "platform/utf.h"

namespace lmv_platform {

DynamicLibrary::~DynamicLibrary() {
    close();
}

bool DynamicLibrary::open(const std::string& path, std::string* error) {
    close();
    std::u16string wide = utf8ToUtf16(path);
    // With the altered search path, the library's own dependencies are looked for in its folder
    // first; this needs an absolute path.
    handle_ = LoadLibraryExW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                             LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle_ && error) *error = "LoadLibrary failed (" + std::to_string(GetLastError()) + ")";
    return handle_ != nullptr;
}

void* DynamicLibrary::symbol(const std::string& name) const {
    return handle_ ? reinterpret_cast<void*>(
                         GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()))
                   : nullptr;
}

void DynamicLibrary::close() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

std::string moduleFolderOf(const void* address) {
    HMODULE module = nullptr;
    // The reference count is left unchanged, so no FreeLibrary is owed for this handle.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return {};
    wchar_t path[32768];
    DWORD n = GetModuleFileNameW(module, path, sizeof path / sizeof path[0]);
    if (n == 0 || n >= sizeof path / sizeof path[0]) return {};
    std::filesystem::path file(std::wstring(path, n));
    return utf16ToUtf8(file.parent_path().u16string());
}

// Pinning keeps the module until the process ends, however often FreeLibrary is called.
void keepModuleLoaded(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       static_cast<LPCWSTR>(address), &module);
}

}  // namespace lmv_platform

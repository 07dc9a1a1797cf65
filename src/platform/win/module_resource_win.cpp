/*
 * Copies one embedded resource out of a library file without running the file's code. The library
 * is mapped as data, the resource is located and copied into the caller's vector, and the mapping
 * is released. On failure the vector is left as it was and the error text is set, so `error` must
 * not be null.
 */
#include <windows.h>

#include "platform/module_resource.h"
#include "platform/utf.h"

namespace lmv_platform {

bool readPluginPropertyResource(const std::string& path, std::vector<uint8_t>* bytes,
                                std::string* error) {
    std::u16string wide = utf8ToUtf16(path);
    // As data: nothing of the file runs, and a file for another system still opens.
    HMODULE module = LoadLibraryExW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        DWORD code = GetLastError();
        *error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                     ? "no such file"
                     : "not a 64-bit library (" + std::to_string(code) + ")";
        return false;
    }
    // Type, id and language are all given; the same resource under another id is not found.
    HRSRC found = FindResourceExW(module, L"PIPL", MAKEINTRESOURCEW(16000),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    DWORD size = found ? SizeofResource(module, found) : 0;
    bool ok = data && size > 0;
    // The bytes belong to the mapped file, so they are copied before FreeLibrary.
    if (ok)
        bytes->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    else
        *error = "no plug-in property list (PiPL) in the file";
    FreeLibrary(module);
    return ok;
}

}  // namespace lmv_platform

// Reads a file's version resource as Windows' file properties show it, one "Name: value" a
// line: the product's name and version, its company and its description.
// Usage: lmv_version_info FILE
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts in two calls: the first has no buffer and returns the byte count with the terminator,
// the second fills the string. For a single é the count is 3, so out holds 2 bytes and the
// terminator lands on the string's own. Empty text, or a failed first call, gives an empty string.
std::string utf8(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lmv_version_info FILE\n");
        return 2;
    }
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    std::vector<unsigned char> data(size);
    if (!size || !GetFileVersionInfoW(argv[1], 0, size, data.data())) {
        std::fprintf(stderr, "no version resource (error %lu)\n", GetLastError());
        return 1;
    }
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    UINT length = 0;
    // The pointer set here leads into data, which must outlive it. The block can list several
    // pairs; the first is the one used, and the length test makes sure it is there.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof *translation) {
        std::fprintf(stderr, "the version resource names no language\n");
        return 1;
    }
    for (const wchar_t* name :
         {L"ProductName", L"ProductVersion", L"FileVersion", L"CompanyName", L"FileDescription"}) {
        wchar_t path[128];
        // Both numbers are padded to four hex digits: language 0x0409 with code page 1200 is
        // looked up under 040904b0.
        swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
                 translation->codePage, name);
        wchar_t* value = nullptr;
        // A name the resource lacks is left out and does not change the exit status.
        if (VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&value), &length) && value)
            std::printf("%s: %s\n", utf8(name).c_str(), utf8(value).c_str());
    }
    return 0;
}

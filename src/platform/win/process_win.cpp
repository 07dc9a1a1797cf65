// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/process.h"
#include "platform/utf.h"
#include "platform/win/command_line_win.h"

namespace lmv_platform {

std::u16string windowsCommandLine(const std::vector<std::string>& argv) {
    std::u16string line;
    for (const std::string& argument : argv) {
        // Each argument quoted as the C runtime parses command lines.
        std::u16string in = utf8ToUtf16(argument), out = u"\"";
        size_t backslashes = 0;
        for (char16_t c : in) {
            if (c == u'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes are special only in a run that ends at a quote, so the run is counted
            // and written once the next character is known. In a\b the single backslash stays
            // single; before a quote, one becomes 1 * 2 + 1 = 3: an escaped backslash plus the
            // quote's own escape.
            out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
            backslashes = 0;
            out += c;
        }
        out.append(backslashes * 2, u'\\');
        line += (line.empty() ? u"" : u" ") + out + u"\"";
    }
    return line;
}

int runProgram(const std::vector<std::string>& argv, bool quiet) {
    if (argv.empty()) return -1;
    std::u16string line = windowsCommandLine(argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD flags = quiet ? CREATE_NO_WINDOW : 0;
    // With no application name, the first quoted argument names the program. CreateProcessW may
    // write into the command line, so it gets the string's own mutable buffer.
    if (!CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, FALSE,
                        flags, nullptr, nullptr, &startup, &process))
        return -1;
    // Blocks the calling thread until the program ends, with no time limit.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

void useUtf8Console() {
    SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    // The wide command line keeps characters that argv's code page may lack; argv serves only when
    // the split fails.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
    LocalFree(wide);
    return out;
}

}  // namespace lmv_platform

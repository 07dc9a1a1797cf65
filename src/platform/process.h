// Running another program and waiting for it (tools hand frames to ffmpeg this way). The
// arguments go to the program as they are: no shell reads them.
#pragma once

#include <string>
#include <vector>

namespace lmv_platform {

// The program's exit status, or -1 when it could not be started (not found, say).
// `quiet`: its output goes nowhere.
int runProgram(const std::vector<std::string>& argv, bool quiet);

// Our programs write UTF-8: a Windows console is told so (it would show "—" as "â€”");
// elsewhere nothing to do.
void useUtf8Console();

// The program's arguments in UTF-8, `argv[0]` first. On Windows `argv` is in the system's
// code page, which cannot hold every file name, so they come from the wide command line.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace lmv_platform

// Runs a real outside program (ffmpeg, curl, ...) for tests that check our output with a
// peer that nobody here wrote.
#pragma once

#include <string>

namespace lmv_test {

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output only
};

CommandResult runCommand(const std::string& commandLine);
bool programAvailable(const std::string& name);

}  // namespace lmv_test

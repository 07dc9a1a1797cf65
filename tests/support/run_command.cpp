#include "support/run_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace lmv_test {

CommandResult runCommand(const std::string& commandLine) {
    CommandResult result;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool programAvailable(const std::string& name) {
    return runCommand("command -v " + name + " >/dev/null 2>&1").exitCode == 0;
}

}  // namespace lmv_test

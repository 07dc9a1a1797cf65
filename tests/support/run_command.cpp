/*
 * Runs a command line through the system's shell, collects what it prints and turns the way it
 * ended into one exit code.
 */
#include "support/run_command.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>

namespace lmv_test {

CommandResult runCommand(const std::string& commandLine) {
    CommandResult result;
#ifdef _WIN32
    FILE* pipe = _popen(commandLine.c_str(), "rb");
#else
    FILE* pipe = popen(commandLine.c_str(), "r");
#endif
    if (!pipe) return result;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
#ifdef _WIN32
    result.exitCode = _pclose(pipe);
#else
    int status = pclose(pipe);
    // A program ended by a signal has no exit status, so it reports -1, as does a pipe that could
    // not be opened.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return result;
}

bool programAvailable(const std::string& name) {
    return runCommand("command -v " + name + " >/dev/null 2>&1").exitCode == 0;
}

}  // namespace lmv_test

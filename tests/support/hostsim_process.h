// hostsim run as its own process for a test, as pluginval runs plug-ins apart from the judge:
// a crash is a failed test with a log, not a dead test run. Its output goes to files in a
// temporary folder that is also its user folder (the plug-in's security file lands there).
#pragma once

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace lmv_test {

class HostsimProcess {
  public:
    explicit HostsimProcess(std::vector<std::string> arguments = {}, bool withControl = true);
    ~HostsimProcess();
    HostsimProcess(const HostsimProcess&) = delete;
    HostsimProcess& operator=(const HostsimProcess&) = delete;

    // One request line; the answer line (empty when hostsim did not answer).
    std::string request(const std::string& json);
    // Waits for hostsim to end by itself; its exit status, or -1 on time-out.
    int waitForExit(int timeoutMs = 10000);
    // Sends SIGTERM (hostsim runs its death hook and exits).
    void terminate();

    std::string output() const;  // standard output: hostsim's status lines
    std::string log() const;     // standard error: the plug-in's diagnostic lines
    const TempFolder& folder() const { return folder_; }

  private:
    bool connectControl();

    TempFolder folder_;
    int pid_ = -1;
    int control_ = -1;
    int exitStatus_ = -1;
};

std::string hostsimBinary();
std::string pluginFile();

}  // namespace lmv_test

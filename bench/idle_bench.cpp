// The host's main-thread time per idle call: the plug-in inside hostsim's suites (in this
// process), with the services stopped and with them running and no phone connected.
#include <benchmark/benchmark.h>

#include "host/services.h"
#include "hostsim/host.h"
#include "plugin/entry_point.h"
#include "plugin/idle_hook.h"

namespace {

void enterOnce() {
    static bool entered = [] {
        hostsim::buildDemoProject(hostsim::host().project);
        return enterPlugin(hostsim::host().basicSuite(), 1, 9, 7, &hostsim::host().globalRefcon) ==
               kAegpNoError;
    }();
    (void)entered;
}

void BM_IdleServicesStopped(benchmark::State& state) {
    enterOnce();
    stopServers();
    int32_t maxSleep = 0;
    for (auto _ : state) IdleHook(nullptr, nullptr, &maxSleep);
}
BENCHMARK(BM_IdleServicesStopped);

void BM_IdleServicesRunningNoClient(benchmark::State& state) {
    enterOnce();
    startServers();
    if (!isServerRunning()) {
        state.SkipWithError("the phone server could not start (ports 8254/8255 taken?)");
        return;
    }
    int32_t maxSleep = 0;
    for (auto _ : state) IdleHook(nullptr, nullptr, &maxSleep);
    stopServers();
}
BENCHMARK(BM_IdleServicesRunningNoClient);

}  // namespace

BENCHMARK_MAIN();

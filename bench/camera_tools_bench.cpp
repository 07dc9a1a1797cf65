// The camera tools' heavy calls in hostsim's script engine, as the host runs them: the path
// of a 60 s hand-held take at 30 fps (1,801 keys on position and orientation), and the
// stabilizer on it with and without key reduction. Goal: each under 1 s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "hostsim/host.h"
#include "hostsim/script/script_engine.h"

namespace {

using hostsim::StreamId;

// The demo composition made 60 s long, its camera carrying the take, and the host script.
bool prepare() {
    static bool ready = [] {
        hostsim::Project& project = hostsim::host().project;
        hostsim::buildDemoProject(project);
        hostsim::Composition& comp = *project.active->comp;
        comp.duration = 60;
        hostsim::Layer* camera = hostsim::Project::layerByName(comp, "Camera 1");
        if (!camera) return false;
        auto& position = camera->streams.at(StreamId::Position).keys;
        auto& orientation = camera->streams.at(StreamId::Orientation).keys;
        for (int f = 0; f <= 1800; ++f) {
            double t = f / 30.0, shake = 2 * std::sin(t * 60) + std::sin(t * 71 + 1);
            position.push_back({t, {960 + 400 * std::sin(t / 5) + shake, 540 + shake, -1800}});
            orientation.push_back({t, {shake / 3, std::fmod(t * 8, 360.0), 0}});
        }
        std::ifstream in(LMV_HOST_SCRIPT, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return hostsim::runScript(text.str(), false).ok;
    }();
    return ready;
}

void run(benchmark::State& state, const char* script, bool undoAfter) {
    if (!prepare()) {
        state.SkipWithError("the host script did not load");
        return;
    }
    for (auto _ : state) {
        hostsim::ScriptOutcome outcome = hostsim::runScript(script, false);
        if (!outcome.ok || outcome.text.find("\"ok\":true") == std::string::npos) {
            state.SkipWithError(outcome.text.c_str());
            return;
        }
        if (undoAfter) {
            state.PauseTiming();
            hostsim::host().project.undo();
            state.ResumeTiming();
        }
    }
}

void BM_PathOfASixtySecondTake(benchmark::State& state) {
    run(state, "lmvPath('Camera 1', 0, 60)", false);
}
BENCHMARK(BM_PathOfASixtySecondTake)->Unit(benchmark::kMillisecond);

void BM_StabilizeASixtySecondTake(benchmark::State& state) {
    run(state, "lmvStabilize('Camera 1', 0, 60, 0.5, 0, false)", true);
}
BENCHMARK(BM_StabilizeASixtySecondTake)->Unit(benchmark::kMillisecond);

void BM_StabilizeAndReduceASixtySecondTake(benchmark::State& state) {
    run(state, "lmvStabilize('Camera 1', 0, 60, 0.5, 1, true)", true);
}
BENCHMARK(BM_StabilizeAndReduceASixtySecondTake)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

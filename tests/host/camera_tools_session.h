// The camera tools' host script (as shipped, with the shared math in front) loaded into
// hostsim's script engine over the demo project, for the tools' tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/plugin_session.h"
#include "host/script_runner.h"
#include "pairing/json.h"
#include "platform/log.h"

namespace lmv_test {

class CameraToolsSession : public PluginSession {
  protected:
    void SetUp() override {
        PluginSession::SetUp();
        std::ifstream in(std::string(LMV_RESOURCES_DIR) + "/jsx/hostscript.jsx", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        lmv_platform::LogCapture log;
        ScriptRunner::run(text.str().c_str(), nullptr, false);
        ASSERT_FALSE(log.contains("Script error")) << logText(log);
        // The demo camera turns by its Orientation alone, as the cameras phones drive do (the
        // plug-in turns their auto-orientation off); the tests of a camera that looks at its
        // point of interest turn it back on.
        camera().autoOrient = false;
    }
    // A tool's call, its answer parsed.
    JsonValue call(const std::string& script) {
        std::string result;
        ScriptRunner::run(script.c_str(), &result, false);
        JsonValue answer;
        EXPECT_TRUE(parseJsonDocument(result, answer)) << script << " -> " << result;
        return answer;
    }
    hostsim::Layer& camera() { return *layer("Camera 1"); }
    std::vector<hostsim::Keyframe>& keys(hostsim::StreamId id) {
        return camera().streams.at(id).keys;
    }
    static void expectVec(const hostsim::Vec3& got, const hostsim::Vec3& want,
                          const std::string& what) {
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-6) << what << " [" << i << "]";
    }
    // Every stream of the camera, keys and static values, for before/after comparisons.
    static std::string snapshot(const hostsim::Layer& layer) {
        std::ostringstream out;
        out.precision(17);
        for (const auto& [id, s] : layer.streams) {
            out << hostsim::streamName(id) << ":" << s.value[0] << "," << s.value[1] << ","
                << s.value[2];
            for (const hostsim::Keyframe& k : s.keys)
                out << " @" << k.time << "=" << k.value[0] << "," << k.value[1] << "," << k.value[2]
                    << k.in << k.out;
            out << "\n";
        }
        return out.str();
    }
};

}  // namespace lmv_test

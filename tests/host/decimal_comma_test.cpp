// A host may switch the process's C locale to one whose decimal point is a comma. The
// plug-in's scripts, answers and readers keep JSON's and the scripting language's '.' then:
// the same session as elsewhere, under de_DE's numbers.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "host/plugin_session.h"
#include "hostsim/state_json.h"
#include "pairing/json.h"
#include "support/temp_folder.h"
#include "web_tools/phones_health.h"

namespace {

using hostsim::host;
using hostsim::StreamId;

// de_DE's numbers, built into a folder of the test's own, so the machine needs no
// generated locales (only glibc's locale sources and localedef).
class DecimalCommaTest : public lmv_test::PluginSession {
  protected:
    void SetUp() override {
        std::string command = "localedef -i de_DE -f UTF-8 '" +
                              (folder.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            GTEST_SKIP() << "no localedef or no de_DE source (Debian package locales)";
        setenv("LOCPATH", folder.path().c_str(), 1);
        ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5") << "the locale's decimal point is a comma";
        PluginSession::SetUp();
    }
    void TearDown() override {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        if (!IsSkipped()) PluginSession::TearDown();
    }
    double compTime() { return host().project.itemByName("Main Comp")->comp->time; }

    lmv_test::TempFolder folder;
};

TEST_F(DecimalCommaTest, ScriptsAnswersAndReadersKeepTheirPoint) {
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    phone.move({1, 2, 3, 0, 0, 0});
    pass();

    request("POST", "/timeline", R"({"action":"seek","time":1.5})");
    pass();
    EXPECT_DOUBLE_EQ(compTime(), 1.5) << "the seek script and the phone's time keep their point";

    std::string body = request("GET", "/timeline");
    JsonValue parsed;
    ASSERT_TRUE(parseJsonDocument(body, parsed)) << body;
    EXPECT_EQ(body.find("{\"currentTime\":1.500000,\"duration\":10.000000,\"fps\":30.00"), 0u)
        << body;

    request("POST", "/camera", R"({"deviceName":"Phone A","zoom":1234.5,"aperture":2.8})");
    pass();
    EXPECT_DOUBLE_EQ(valueOf("Camera 1", StreamId::Zoom)[0], 1234.5);
    EXPECT_NEAR(valueOf("Camera 1", StreamId::Aperture)[0], 2.8, 1e-6);

    std::string phones = lmv_web_tools::phonesJson();
    EXPECT_TRUE(parseJsonDocument(phones, parsed)) << phones;
    EXPECT_NE(phones.find("\"framesPerSecond\":0.0"), std::string::npos) << phones;
    std::string state = hostsim::stateJson();
    EXPECT_TRUE(parseJsonDocument(state, parsed)) << "hostsim's own state";
}

}  // namespace

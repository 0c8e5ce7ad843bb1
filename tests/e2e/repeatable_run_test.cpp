// The run report is the QA interface: the same scenario must give the same report, byte for byte,
// however busy the machine is (headless runs step their own clock, services and the network
// included).
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using zel::test::quoted;
using zel::test::runGame;

namespace {

std::string reportOf(const std::string& args, const std::string& script) {
    zel::test::TempDir data, out;
    const std::string report = (out / "report.json").string();
    auto run = runGame("--data-dir " + quoted(data.path.string()) + " " + args + " --report " + quoted(report), script);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    std::ifstream in(report, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(RepeatableRun, TheSameScenarioGivesTheSameReport) {
    struct Case {
        const char* name;
        std::string args, script;
    };
    const Case cases[] = {
        // Consent, the splash, the loading screen and the menu; the connectivity probe runs on the way.
        {"start-up", "--seconds 20", "0.5 click AgreeButton\n"},
        // The test track with its car driven.
        {"driving", "--scene TestTrack --seconds 9", "1 key up down\n6 key left down\n7 key left up\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = reportOf(c.args, c.script);
        ASSERT_FALSE(first.empty());
        if (c.args == "--seconds 20") {
            EXPECT_NE(first.find("\"isInternetAccess\": true"), std::string::npos) << "the probe never answered";
        }
        EXPECT_EQ(reportOf(c.args, c.script), first);
    }
}

}  // namespace

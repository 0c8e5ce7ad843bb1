// The props showcase scene sets off every triggered prop by itself (weights dropped on the
// triggers, a parked car on the slabs): moving a template's trigger without its weight leaves a
// prop idle in the sheet of views, and this says which.
#include "e2e/run_game.h"

#include <gtest/gtest.h>

namespace {

TEST(PropsShowcase, EveryTriggeredPropGoesOffWithinSeconds) {
    auto run = zel::test::runGame("--scene PropsTest --seconds 8");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.report["log"]["warning"], 0) << run.stderrText;
    const auto& p = run.report["props"];
    ASSERT_TRUE(p.is_object());
    for (const char* group : {"pushers", "barriers", "bridges", "activated"}) {
        ASSERT_TRUE(p[group].is_object()) << group;
        for (const auto& [name, state] : p[group].items()) {
            SCOPED_TRACE(std::string(group) + "/" + name);
            if (std::string(group) == "pushers") EXPECT_EQ(state, "stopped");
            else EXPECT_EQ(state, true);
        }
    }
    EXPECT_GE(p["falling_blocks"]["released"].get<int>(), 1);
}

}  // namespace

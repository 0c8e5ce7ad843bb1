// The first launch's quality pick: measured frames of the start scene make the player's quality
// setting, once; later launches, a quality given on the command line and runs that draw nothing
// leave it alone.
#include "support/game_world.h"

#include "data/prefs_keys.h"
#include "flow/AutoQuality.h"

namespace zel {
namespace {

using test::GameWorld;

// The first test checks the pick as a plain function of the warm-up's cost; the others drive it
// through the start scene. There the fixture feeds made-up drawing costs to FrameCost, AutoQuality
// turns them into a stored level, and the menu applies it. Prefs, the quality level and FrameCost
// are shared by the whole process, so each case sets its starting state before loading Start.
TEST(AutoQualityPick, TheCheaperTheWarmUpTheHigherTheLevel) {
    // One above the highest level, so the first cost passes the comparison. The costs must stay in
    // rising order for it to mean anything.
    int last = QualitySettings::kLevels;
    for (double ms : {0.5, 2.0, 4.0, 6.0, 8.0, 12.0, 16.0, 25.0, 40.0, 200.0}) {
        const int level = AutoQuality::pick(ms);
        EXPECT_GE(level, 0) << ms;
        EXPECT_LT(level, QualitySettings::kLevels) << ms;
        EXPECT_LE(level, last) << "a dearer warm-up never picks a higher level: " << ms;
        last = level;
        // The pick's estimate fits the budget; the next level's would not.
        if (level > 0 || ms * AutoQuality::kLevelCostRatio[0] <= AutoQuality::kBudgetMs) {
            // Level 0 is also the answer when even its own estimate is over the budget, so that
            // case is left out here.
            EXPECT_LE(ms * AutoQuality::kLevelCostRatio[static_cast<size_t>(level)], AutoQuality::kBudgetMs) << ms;
        }
        // The top level has no next estimate to compare with.
        if (level + 1 < QualitySettings::kLevels) {
            EXPECT_GT(ms * AutoQuality::kLevelCostRatio[static_cast<size_t>(level) + 1], AutoQuality::kBudgetMs) << ms;
        }
    }
    EXPECT_EQ(AutoQuality::pick(0.1), QualitySettings::kLevels - 1);
    EXPECT_EQ(AutoQuality::pick(500.0), 0) << "the floor";
}

class AutoQualityRun : public GameWorld {
protected:
    AutoQuality* warmup() { return world.findObjectOfType<AutoQuality>(true); }
    // Frames as a window draws them, each costing `ms` to draw (0: nothing drawn).
    void frames(int n, double ms) {
        for (int i = 0; i < n; ++i) {
            // Asked anew for each frame, as the warm-up may stop measuring partway through. The
            // cost goes in before the frame runs, in seconds.
            if (ms > 0 && FrameCost::measuring()) FrameCost::record(ms / 1000.0);
            runHeadlessFrames(world, 1);
        }
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT could leave measuring on for the next one.
        FrameCost::measure(false);
        GameWorld::TearDown();
    }
};

TEST_F(AutoQualityRun, TheFirstLaunchPicksFromTheWarmUpAndStoresIt) {
    struct Case {
        double ms;
    } cases[] = {{3.0}, {9.0}, {40.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        Prefs::instance().DeleteAll();
        QualitySettings::SetQualityLevel(3);
        load("Start");
        // Sixty frames are 1 s, inside the warm-up; the 90 that follow bring it to 2.5 s, past its
        // end.
        frames(60, c.ms);
        ASSERT_TRUE(warmup());
        EXPECT_EQ(warmup()->state, "measuring") << "not before the warm-up's two seconds";
        frames(90, c.ms);
        const int want = AutoQuality::pick(c.ms);
        EXPECT_EQ(warmup()->state, "picked");
        // All frames cost the same, so the measured figure must equal that cost.
        EXPECT_DOUBLE_EQ(*warmup()->warmupMs, c.ms);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), 3) << "the start scene keeps its level";
        // The default of -1 is no level, so a missing key fails here.
        EXPECT_EQ(Prefs::instance().GetInt(prefs_keys::AutoQuality, -1), want);
        ASSERT_TRUE(data_utility::instance);
        EXPECT_EQ(data_utility::instance->quality_value, want);
        EXPECT_FALSE(FrameCost::measuring()) << "the wait for the driver ends with the warm-up";
        // The menu applies the pick and shows it.
        load("Menu");
        frames(5, 0);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), want);
        ASSERT_TRUE(Menu_Manager::instance && Menu_Manager::instance->quality_dropdown);
        EXPECT_EQ(Menu_Manager::instance->quality_dropdown->value(), want);
    }
}

TEST_F(AutoQualityRun, LaterLaunchesAndRunsThatDrawNothingKeepTheSetting) {
    struct Case {
        const char* what;
        void (*before)();
        double ms;
        const char* state;
    } cases[] = {
        {"the game was opened before", [] { Prefs::instance().SetFloat(prefs_keys::GameOpenCounter, 3.f); }, 3.0, "later launch"},
        {"a pick was made before", [] { Prefs::instance().SetInt(prefs_keys::AutoQuality, 4); }, 3.0, "later launch"},
        {"nothing drawn", [] {}, 0.0, "nothing drawn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prefs::instance().DeleteAll();
        c.before();
        // The second case stores a pick itself, so the key is compared with how it stood before
        // the launch.
        const bool hadPick = Prefs::instance().HasKey(prefs_keys::AutoQuality);
        QualitySettings::SetQualityLevel(2);
        load("Start");
        // Ten seconds, far past the two of the warm-up, so a late pick would show.
        frames(600, c.ms);
        EXPECT_EQ(warmup()->state, c.state);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
        EXPECT_EQ(Prefs::instance().HasKey(prefs_keys::AutoQuality), hadPick);
        EXPECT_FALSE(FrameCost::measuring());
    }
}

}  // namespace
}  // namespace zel

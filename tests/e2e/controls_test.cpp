// The Controls panel, end to end through the game binary: a key or controller control pressed
// for a slot is bound there (swapped out of the slot that had it), stored, and drives the car on
// the next launch; the back key and reset to defaults.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

using zel::test::runGame;

namespace {

// Each test plays a timed script of clicks and presses through runGame, then judges the JSON
// report the run leaves. A rebinding takes two steps in order: a click on a slot makes the panel
// listen, and the next press is bound there. Panel scripts start with kOpen, so their own steps
// begin at 4 seconds, after both of its clicks. Runs given the same data folder share the stored
// bindings, so one launch can check what an earlier one saved.
const std::string kSlots = "Canvas/Controls/Dialog/Body/Content/";

// Opens the settings, then the Controls panel, from the menu.
const std::string kOpen = "2 click Settings\n3 click ControlsButton\n";

// GoogleTest builds a new fixture for each test, so bindings never leak between tests, while runs
// within one test that go through args() share the folder.
struct ControlsRun : ::testing::Test {
    zel::test::TempDir data;
    std::string args(const std::string& more) const { return "--data-dir " + zel::test::quoted(data.path.string()) + " " + more; }
    nlohmann::json bindings(const zel::test::GameRun& run) const { return run.report["controls"]["bindings"]; }
};

TEST_F(ControlsRun, ARebindingIsStoredSwappedAndDrivesOnTheNextLaunch) {
    // Each press follows its slot's click by half a second and is released before the next click.
    // The d press takes steer right's first key, so that slot receives left shift from boost; pad
    // a likewise trades places with gas's pad right trigger.
    auto run = runGame(args("--scene Menu --seconds 8"), kOpen +
                                                           "4 click " + kSlots + "gas/Key1\n4.5 key k down\n4.6 key k up\n"
                                                           "5 click " + kSlots + "boost/Key1\n5.5 key d down\n5.6 key d up\n"
                                                           "6 click " + kSlots + "gas/Pad1\n6.5 key pad a down\n6.6 key pad a up\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto b = bindings(run);
    // The array holds the two keyboard slots first, then the two controller slots, so index 0 is
    // Key1 and index 2 is Pad1. Only the clicked slots change: up and pad up stay.
    EXPECT_EQ(b["gas"], nlohmann::json({"k", "up", "pad a", "pad up"}));
    EXPECT_EQ(b["boost"][0], "d");
    EXPECT_EQ(b["steerRight"][0], "left shift") << "d came from steer right, which takes boost's old key";
    EXPECT_EQ(b["handbrake"][2], "pad right trigger") << "swapped on the controller too";
    const auto& prefs = run.report["prefs"];
    EXPECT_EQ(prefs["Controls.gas.key1"], "k");
    EXPECT_EQ(prefs["Controls.boost.key1"], "d");
    EXPECT_EQ(prefs["Controls.steerRight.key1"], "left shift");
    EXPECT_EQ(prefs["Controls.gas.pad1"], "pad a");
    EXPECT_FALSE(prefs.contains("Controls.gas.key2")) << "defaults are not stored";
    EXPECT_TRUE(run.report["controls"]["listening"].is_null());

    // The next launch drives with k, and w drives nothing.
    struct Drive {
        const char* key;
        bool moves;
    };
    // Both launches reuse the first run's data folder. The key goes down at 3 seconds and is never
    // released, leaving five seconds to gain speed; w is the counter-check that the old gas key
    // was really given up.
    for (const Drive& d : {Drive{"k", true}, Drive{"w", false}}) {
        auto drive = runGame(args("--scene TestTrack --seconds 8"), std::string("3 key ") + d.key + " down\n");
        ASSERT_EQ(drive.status, 0) << drive.stderrText;
        const double speed = drive.report["car"]["speed"];
        if (d.moves) EXPECT_GT(speed, 20.0) << d.key;
        else EXPECT_LT(speed, 1.0) << d.key;
    }
}

TEST_F(ControlsRun, ListeningStopsWhenAskedAndBackReturnsToTheSettings) {
    struct Case {
        const char* what;
        std::string script;
        nlohmann::json listening;
        bool controlsOpen, settingsOpen;
        const char* pauseKey;  // the pause row's first keyboard slot afterwards
    };
    // The escape row shows that listening comes before the back action: the press lands in Key2
    // and leaves Key1, where it was bound, and the panel stays open. Without listening, the same
    // key closes the panel.
    const Case cases[] = {
        {"listening", kOpen + "4 click " + kSlots + "pause/Key1\n", "pause keyboard 1", true, false, "escape"},
        {"pressed again", kOpen + "4 click " + kSlots + "pause/Key1\n4.5 click " + kSlots + "pause/Key1\n", nullptr, true,
         false, "escape"},
        {"ten seconds without a press", kOpen + "4 click " + kSlots + "pause/Key1\n", nullptr, true, false, "escape"},
        {"escape while listening is a key", kOpen + "4 click " + kSlots + "pause/Key2\n4.5 key escape down\n4.6 key escape up\n",
         nullptr, true, false, ""},
        {"back returns to the settings", kOpen + "4 key escape down\n4.1 key escape up\n", nullptr, false, true, "escape"},
        {"the close button too", kOpen + "4 click Canvas/Controls/Dialog/Body/Close\n", nullptr, false, true, "escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, because the escape row changes the pause binding and a shared
        // one would carry that into the rows after it.
        zel::test::TempDir fresh;
        // The run length hangs on the label starting with "ten", so renaming that row changes its
        // meaning. Its click at 4 seconds leaves 11 seconds of listening in a 15 second run, but
        // only one in the usual 5.
        const double seconds = std::string(c.what).rfind("ten", 0) == 0 ? 15.0 : 5.0;
        auto run = runGame("--data-dir " + zel::test::quoted(fresh.path.string()) + " --scene Menu --seconds " + std::to_string(seconds),
                           c.script);
        ASSERT_EQ(run.status, 0) << run.stderrText;
        EXPECT_EQ(run.report["controls"]["listening"], c.listening);
        EXPECT_EQ(run.report["objects"]["Controls"], c.controlsOpen);
        EXPECT_EQ(run.report["objects"]["SettingsDialog"], c.settingsOpen);
        EXPECT_EQ(run.report["controls"]["bindings"]["pause"][0], c.pauseKey);
    }
}

TEST_F(ControlsRun, ResetToDefaultsForgetsEveryStoredBinding) {
    auto run = runGame(args("--scene Menu --seconds 6"), kOpen + "4 click " + kSlots + "gas/Key1\n4.5 key k down\n4.6 key k up\n" +
                                                           "5 click " + kSlots + "ResetControls\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(bindings(run)["gas"][0], "w");
    // A prefix search at position 0 gives 0 only for names that begin with "Controls.", so other
    // preferences may remain.
    for (const auto& [key, value] : run.report["prefs"].items()) EXPECT_NE(key.rfind("Controls.", 0), 0u) << key;
}

}  // namespace

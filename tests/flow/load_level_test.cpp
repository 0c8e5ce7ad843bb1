/*
 * Steps the loading panel frame by frame in a bare world and checks its two timed routines: one
 * fills the image in steps of 0.01, the other loads the named scene after 5 seconds. The fixture
 * builds the panel inactive, and each test starts the routines by activating it, after setting the
 * level name if it needs one. Time is counted in frames, 60 to the second.
 */
#include "flow/Load_level.h"
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/scene/scene_manager.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

struct LoadingPanelTest : ::testing::Test {
    // Read before SetUp replaces the global assets folder, so TearDown can put it back for other
    // tests.
    std::filesystem::path previous = assetsDir();
    World world;
    Load_level* panel = nullptr;
    ui::Image* image = nullptr;
    void SetUp() override {
        log::setPrint(false);
        setAssetsDir(ZEL_SOURCE_ASSETS);
        world.service<SceneManager>().loadBuildTable();
        auto& bar = world.createObject("Bar");
        image = &bar.AddComponent<ui::Image>();
        auto& go = world.createObject("Panel", nullptr, false);  // configured before it wakes
        // The object stays inactive through setup, so waking it starts no routine before a test
        // has chosen the level name.
        go.SetActive(false);
        panel = &go.AddComponent<Load_level>();
        panel->Loading_Image = image;
        world.awaken(go);
    }
    void TearDown() override {
        setAssetsDir(previous);
        log::setPrint(true);
    }
    SceneManager& scenes() { return world.service<SceneManager>(); }
};

TEST_F(LoadingPanelTest, FillsToNinetySixHundredthsAndLoadsAfterLoadTime) {
    panel->level_name = "Menu";
    panel->gameObject().SetActive(true);
    EXPECT_NEAR(image->fillAmount(), 0.01f, 1e-4);  // the first step runs at once
    // One step at activation plus 95 frames makes 96 steps of 0.01.
    runHeadlessFrames(world, 95);
    EXPECT_NEAR(image->fillAmount(), 0.96f, 1e-4);  // 96 steps
    runHeadlessFrames(world, 100);
    EXPECT_NEAR(image->fillAmount(), 0.96f, 1e-4);  // and stays there
    EXPECT_NE(scenes().activeSceneName(), "Menu");
    // 95 and 100 frames have passed, so these 104 bring the total to 299, one short of the 300
    // that make 5 seconds.
    runHeadlessFrames(world, 300 - 195 - 1);
    EXPECT_NE(scenes().activeSceneName(), "Menu");
    runHeadlessFrames(world, 1);  // 5 s after activation
    EXPECT_EQ(scenes().activeSceneName(), "Menu");
}

TEST_F(LoadingPanelTest, NullTargetAnimatesForeverAndLoadsNothing) {
    panel->gameObject().SetActive(true);
    // 20 seconds is four times the load delay, so a load that was merely late would show up.
    runHeadlessFrames(world, 60 * 20);
    EXPECT_EQ(scenes().loadsCompleted(), 0);
    EXPECT_NEAR(image->fillAmount(), 0.96f, 1e-4);
    EXPECT_EQ(world.scheduler().runningCount(*panel), 1);  // one fill step pending, no chain pile-up
}

TEST_F(LoadingPanelTest, FrozenTimeHoldsBothAndReactivationContinuesTheFill) {
    panel->level_name = "Menu";
    panel->gameObject().SetActive(true);
    runHeadlessFrames(world, 30);
    world.time().timeScale = 0;
    float held = image->fillAmount();
    // 10 seconds of frames at time scale 0 would be enough to finish both routines if they ran on
    // unscaled time.
    runHeadlessFrames(world, 600);
    EXPECT_FLOAT_EQ(image->fillAmount(), held);
    EXPECT_EQ(scenes().loadsCompleted(), 0);
    world.time().timeScale = 1;
    panel->gameObject().SetActive(false);  // stops both routines
    // Longer than the whole load delay, so a wait that survived deactivation would have loaded the
    // scene by now.
    runHeadlessFrames(world, 400);
    EXPECT_EQ(scenes().loadsCompleted(), 0);
    panel->gameObject().SetActive(true);
    EXPECT_NEAR(image->fillAmount(), held + 0.01f, 1e-4);  // continues from its last value
    // A full 5 seconds from reactivation, enough for a load wait that starts over.
    runHeadlessFrames(world, 300);
    EXPECT_EQ(scenes().activeSceneName(), "Menu");
}

}  // namespace

// The message after a failed load: the file it names, and a way back that never leads into a
// scene that failed already (the menu, then the start scene, then out).
#include "flow/LoadFailedPanel.h"
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/scene/scene_manager.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

TEST(LoadFailedPanel, TheWayBackAvoidsEverySceneThatFailedAndTheMessageNamesTheFile) {
    const std::filesystem::path previous = assetsDir();
    setAssetsDir(ZEL_SOURCE_ASSETS);
    log::setPrint(false);
    World world;
    World::Scope scope(world);
    SceneManager& scenes = world.service<SceneManager>();
    scenes.loadBuildTable();
    const std::string root = (assetsDir() / "scenes").string();
    const struct {
        std::string scene, error, target, label, message;
    } steps[] = {
        // A car file inside the level's template: the innermost file is the one at fault.
        {"Level1",
         root + "/Level1.json: Level: " + (assetsDir() / "templates/level/LevelBase.json").string() +
             ": Level/Vehicles/GameObject: " + (assetsDir() / "templates/cars/Car3.json").string() +
             ": Car3: Rigidbody.mass: 0 is outside 0.001..10000000",
         "Menu", "Back to the menu", "Level1 could not be loaded: templates/cars/Car3.json is damaged or missing."},
        {"Menu", root + "/Menu.json: malformed JSON", "Start", "Back to the start",
         "Menu could not be loaded: scenes/Menu.json is damaged or missing."},
        {"Start", "scene 'Start' is not in the scene table", "", "Quit", "Start could not be loaded."},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.scene);
        ASSERT_TRUE(LoadFailedPanel::show(world, {s.scene, s.error}));
        LoadFailedPanel* panel = nullptr;
        for (LoadFailedPanel* p : world.findObjectsOfType<LoadFailedPanel>()) panel = p;  // the newest
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->target, s.target);
        EXPECT_EQ(panel->backLabel->text, s.label);
        EXPECT_EQ(panel->message->text, s.message);
    }
    // The button takes the way back it shows.
    LoadFailedPanel* first = world.findObjectsOfType<LoadFailedPanel>().front();
    first->Back();
    runHeadlessFrames(world, 1);
    EXPECT_EQ(scenes.activeSceneName(), "Menu");
    log::setPrint(true);
    setAssetsDir(previous);
}

}  // namespace

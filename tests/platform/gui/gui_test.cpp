#include "platform/app/frame.h"
#include "platform/core/screen.h"
#include "platform/core/world.h"
#include "platform/gui/gui.h"
#include "platform/input/input.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// Draws a rotated texture, a label and a button each GUI pass; counts the button's clicks.
class Overlay : public Component {
public:
    int clicks = 0;
    void onGUI() override {
        auto& gui = GUI::get();
        GuiSystem::Matrix saved = gui.matrix();
        gui.RotateAroundPivot(-30.f, {150, 150});
        GUI::DrawTexture({100, 100, 100, 100}, "wheel");
        gui.setMatrix(saved);
        GuiStyle big;
        big.fontSize = 12;
        GUI::Label({10, 10, 200, 20}, "speed : 42", &big);
        if (GUI::Button({400, 100, 200, 50}, "Use Steering Wheel")) ++clicks;
    }
};

TEST(GuiPass, RecordsCommandsAndClicksFromTouches) {
    World world;
    Screen::setSize(1280, 720);
    auto& overlay = world.createObject("Overlay").AddComponent<Overlay>();
    runHeadlessFrames(world, 1);
    const auto& cmds = world.service<GuiSystem>().commands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].kind, GuiCommand::Kind::Texture);
    EXPECT_FLOAT_EQ(cmds[0].rotation, -30.f);
    EXPECT_EQ(cmds[0].pivot, Vector2(150, 150));
    EXPECT_FLOAT_EQ(cmds[1].rotation, 0.f);  // the matrix was restored
    EXPECT_EQ(cmds[1].fontSize, 12);
    EXPECT_EQ(cmds[1].text, "speed : 42");

    // Touch coordinates are y up; the GUI's are y down: (500, 720 - 125) lands inside the button.
    auto& input = world.service<InputSystem>();
    input.touch(0, {500, 720 - 125}, TouchPhase::Began);
    runHeadlessFrames(world, 1);
    EXPECT_EQ(overlay.clicks, 0);
    input.touch(0, {500, 720 - 125}, TouchPhase::Ended);
    runHeadlessFrames(world, 1);
    EXPECT_EQ(overlay.clicks, 1);
    runHeadlessFrames(world, 1);
    EXPECT_EQ(overlay.clicks, 1);
    // A press that slides off before release is no click.
    input.touch(1, {500, 720 - 125}, TouchPhase::Began);
    runHeadlessFrames(world, 1);
    input.touch(1, {900, 50}, TouchPhase::Ended);
    runHeadlessFrames(world, 1);
    EXPECT_EQ(overlay.clicks, 1);
}

}  // namespace

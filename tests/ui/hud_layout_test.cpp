// The level's top bar at every screen shape from 4:3 to 21:9: the pause button, the coin counter
// and the three buttons on the right never overlap, and the coin amount stays clear of its coin.
// The coins and the countdown sit at the top centre wherever the screen has room for them there.
#include "support/game_world.h"

#include "platform/ui/rect_transform.h"

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

struct HudLayout : GameWorld {
    ui::Rect rectOf(const std::string& path) {
        GameObject* go = world.find(path);
        EXPECT_NE(go, nullptr) << path;
        const ui::RectTransform* rt = go ? go->GetComponent<ui::RectTransform>() : nullptr;
        return rt ? rt->screenRect() : ui::Rect{};
    }
};

bool overlap(const ui::Rect& a, const ui::Rect& b) {
    const ui::Rect i = a.intersect(b);
    return i.width > 0 && i.height > 0;
}

TEST_F(HudLayout, TopBarControlsKeepApartAtEveryAspect) {
    const std::string bar = "Level/Canvas/GamePlay/";
    const std::vector<std::string> controls = {"PauseButton", "Coins", "ControlSwitchButton", "CameraButton", "RepositionButton"};
    for (auto [w, h] : {std::pair{1024, 768}, {1280, 720}, {1920, 1080}, {2520, 1080}}) {
        Screen::setSize(w, h);
        store();
        load("Level1");
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(overlap(rectOf(bar + controls[i]), rectOf(bar + controls[j])))
                    << w << "x" << h << ": " << controls[i] << " overlaps " << controls[j];
        EXPECT_FALSE(overlap(rectOf(bar + "Coins/Coin"), rectOf(bar + "Coins/Amount"))) << w << "x" << h;
    }
}

TEST_F(HudLayout, CoinsAndCountdownAreCentredWhereThereIsRoomAndStepAsideWhereNot) {
    // With touch controls a fourth button (the steering mode) widens the group at the top right.
    const std::string bar = "Level/Canvas/GamePlay/";
    for (bool touch : {false, true}) {
        std::filesystem::create_directories(data / "config");
        std::ofstream(data / "config/game.json") << (touch ? R"({"touch_controls": true})" : "{}");
        Config::reset();
        for (auto [w, h] : {std::pair{1024, 768}, {1280, 720}, {1920, 1080}, {2520, 1080}}) {
            Screen::setSize(w, h);
            store();
            load("Level2");  // a level with a countdown
            seconds(5);
            ASSERT_TRUE(active(bar + "timer_text")) << w << "x" << h;
            ASSERT_EQ(active(bar + "ControlSwitchButton"), touch);
            const bool room = !(touch && w * 3 <= h * 4);
            for (const char* name : {"Coins", "timer_text"}) {
                const ui::Rect r = rectOf(bar + name);
                const float centre = r.x + r.width / 2;
                for (const char* button : {"ControlSwitchButton", "CameraButton", "RepositionButton"}) {
                    if (!active(bar + button)) continue;
                    EXPECT_FALSE(overlap(r, rectOf(bar + button))) << w << "x" << h << ": " << name << " and " << button;
                }
                if (room) {
                    EXPECT_NEAR(centre, w / 2.f, 1.f) << w << "x" << h << (touch ? " touch" : "") << ": " << name << " off the centre";
                } else {
                    EXPECT_LT(centre, w / 2.f - 10) << w << "x" << h << " touch: " << name << " kept its place over the buttons";
                }
            }
        }
    }
}

}  // namespace
}  // namespace zel::test

// The level's top bar at every screen shape from 4:3 to 21:9: the pause button, the coin counter
// and the three buttons on the right never overlap, and the coin amount stays clear of its coin.
#include "support/game_world.h"

#include "platform/ui/rect_transform.h"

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

}  // namespace
}  // namespace zel::test

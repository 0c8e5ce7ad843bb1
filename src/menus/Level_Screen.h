#pragma once
// The level selection dialog of the menu scene: which levels are locked, the level the player is
// expected to play next (enlarged), the pick that the garage will start (Store_Manager::
// selected_level), Next to the garage, and the list's buttons growing towards the middle of the
// screen while it scrolls.
//
// The level buttons and their lock overlays are lists in the levels table's order (element i is
// the table's level i, data/level_table.h), filled by the tiles' builder (menus/LevelTiles.h)
// when the menu loads. Which levels lock, what presenting one on the way back scrolls to and
// which level follows the last completed one all come from the table.
#include "platform/core/component.h"
#include "platform/ui/scrollbar.h"

#include <string>
#include <vector>

namespace zel {

class Level_Screen : public Component {
public:
    static inline Ref<Level_Screen> instance;
    // How long after the list last moved the buttons keep easing towards their sizes.
    static constexpr float kScrollSettle = 0.5f;

    std::vector<Ref<GameObject>> _levels;
    std::vector<Ref<GameObject>> locked_level;
    Ref<GameObject> loadingPanel;
    Ref<GameObject> more_levels_text;
    Ref<ui::Scrollbar> level_scrollbar;
    Ref<GameObject> NextButton;
    std::string num;
    int val = 0;

    void start() override;
    void update() override;

    void get_unlocked_levels();
    void level_selected();
    bool isLevelSlide() const;
    void Load_level(const std::string& level_name);
    void Click_Next_button();
    void start_level();
    void UpdatePlayerSizeInRectView();
    void hide_text();
    void show_ads_int() {}
    void HideBannerAd() {}
    void hide_NativeLarge() {}

private:
    float lastScroll_ = -1.f;
    float sinceScroll_ = 1e9f;
};

}  // namespace zel

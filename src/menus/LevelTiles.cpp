// The level selection's tiles, built from the levels table (see LevelTiles.h).
#include "menus/LevelTiles.h"

#include "data/best_times.h"
#include "data/data_utility.h"
#include "data/level_table.h"
#include "data/prefs_keys.h"
#include "menus/Level_Screen.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/builder.h"
#include "platform/store/prefs.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace zel {

ZEL_COMPONENT(LevelTiles, "LevelTiles") {
    t.field("screen", &LevelTiles::screen);
    t.field("content", &LevelTiles::content);
    t.field("tile", &LevelTiles::tile);
    t.field("first", &LevelTiles::first);
    t.field("spacing", &LevelTiles::spacing);
    t.field("end", &LevelTiles::end);
}

namespace {

// Whether the player has finished `level`: it has a best time, the level its completion unlocks
// is open (only a completion opens one), or it is the last completed level ("LevelPlayed").
bool finished(const LevelEntry& level) {
    // The checks go from direct evidence to indirect. A next level that is not in the table, or
    // whose flag is null, proves nothing either way and falls through to the last check.
    if (best_times::levelBest(level.scene)) return true;
    if (const data_utility* d = data_utility::instance.get(); d && !level.unlocks.empty()) {
        const LevelEntry* next = findLevel(level.unlocks);
        const int* flag = next ? d->levelFlag(next->unlockFlag) : nullptr;
        if (flag && *flag == 1) return true;
    }
    return Prefs::instance().GetString(prefs_keys::LevelPlayed) == level.scene;
}

}  // namespace

// Builds the tiles in table order and appends to both of the screen's lists in each round, so
// index i means the same level in either. Level_Screen::start() walks _levels to enlarge a tile,
// so the lists must be filled before it runs.
void LevelTiles::awake() {
    if (!screen || !content) {
        log::error("LevelTiles '{}': screen and content must be set", gameObject().name());
        return;
    }
    const std::vector<LevelEntry>& levels = levelTable();
    // Emptied first: an entry left from the scene or an earlier run would shift every index
    // against the table.
    screen->_levels.clear();
    screen->locked_level.clear();
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelEntry& level = levels[i];
        // With the default fields, the tile at i = 2 is centred at 110 + 180 * 2 = 470.
        nlohmann::json params = {{"label", level.label},
                                 {"anchor", {0, 0.5}},
                                 {"position", {first + spacing * static_cast<float>(i), 0}}};
        if (level.unlockFlag.empty()) params["locked"] = false;
        const nlohmann::json obj = {{"template", tile}, {"name", level.scene}, {"params", params}};
        SceneBuilder sb(world(), "level tile " + level.scene);
        GameObject* built = nullptr;
        try {
            built = sb.build(nlohmann::json::array({obj}), &content->transform()).front();
        } catch (const SceneError& e) {
            // One failed tile ends the whole build. Tiles made before it stay in the lists, but
            // the row's width and the caption keep their scene values.
            sb.discard();
            log::error("{}", e.what());
            return;
        }
        if (auto* button = built->GetComponent<ui::Button>()) {
            // The click finds its target by name, so "Load_level" must match the method
            // Level_Screen registers; the scene name is its argument.
            button->onClick.bindings.push_back({screen->gameObject(), "", "Load_level", {level.scene}});
        }
        // A finished level shows its best time (over every car) under its tile.
        if (Transform* best = built->transform().find("BestTime")) {
            const std::optional<float> t = best_times::levelBest(level.scene);
            if (auto* text = best->gameObject().GetComponent<ui::Text>(); text && t) text->setText("Best " + best_times::format(*t));
            best->gameObject().SetActive(t.has_value());
        }
        if (Transform* mark = built->transform().find("Face/Finished")) mark->gameObject().SetActive(finished(level));
        Transform* lock = built->transform().find("Lock");
        screen->_levels.push_back(built);
        last_ = built;
        // Pushed even when null, to keep the two lists aligned; get_unlocked_levels() skips null
        // entries.
        screen->locked_level.push_back(lock ? &lock->gameObject() : nullptr);
        world().awaken(*built);
    }
    // The max() keeps an empty table from giving a centre left of `first`. Three levels with the
    // defaults end at 470, and the width becomes 580, leaving the same margin on both sides.
    const float lastCentre = first + spacing * std::max(static_cast<float>(levels.size()) - 1, 0.f);
    float width = lastCentre + first;
    // The caption after the last level ("More levels soon") ends the row, its left edge where
    // another tile's gap would begin.
    if (auto* rt = end ? end->GetComponent<ui::RectTransform>() : nullptr) {
        // With three default tiles the caption starts at 470 + 90 = 560, and the row ends 110 - 90
        // = 20 units after it.
        rt->setAnchoredPosition({lastCentre + spacing / 2, rt->anchoredPosition().y});
        width = lastCentre + spacing / 2 + rt->sizeDelta().x + (first - spacing / 2);
    }
    if (auto* row = content->GetComponent<ui::RectTransform>()) row->setSizeDelta({width, row->sizeDelta().y});
}

void LevelTiles::update() {
    GameObject* last = last_.get();
    auto* endRect = end ? end->GetComponent<ui::RectTransform>() : nullptr;
    if (!last || !endRect) return;
    const ui::Selectable* f = world().service<ui::Navigation>().focused();
    const bool focused = f && &f->gameObject() == last;
    // Scrolls only in the frame the focus arrives. Without the remembered state the list would be
    // pulled back every frame while the last tile keeps the focus.
    if (focused && !lastFocused_) {
        for (Transform* t = content->transform().parent(); t; t = t->parent()) {
            if (auto* view = t->gameObject().GetComponent<ui::ScrollRect>()) view->scrollIntoView(*endRect);
        }
    }
    lastFocused_ = focused;
}

}  // namespace zel

// The level selection's tiles, built from the levels table (see LevelTiles.h).
#include "menus/LevelTiles.h"

#include "data/best_times.h"
#include "data/level_table.h"
#include "menus/Level_Screen.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/builder.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace zel {

ZEL_COMPONENT(LevelTiles, "LevelTiles") {
    t.field("screen", &LevelTiles::screen);
    t.field("content", &LevelTiles::content);
    t.field("tile", &LevelTiles::tile);
    t.field("first", &LevelTiles::first);
    t.field("spacing", &LevelTiles::spacing);
}

void LevelTiles::awake() {
    if (!screen || !content) {
        log::error("LevelTiles '{}': screen and content must be set", gameObject().name());
        return;
    }
    const std::vector<LevelEntry>& levels = levelTable();
    screen->_levels.clear();
    screen->locked_level.clear();
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelEntry& level = levels[i];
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
            sb.discard();
            log::error("{}", e.what());
            return;
        }
        if (auto* button = built->GetComponent<ui::Button>()) {
            button->onClick.bindings.push_back({screen->gameObject(), "", "Load_level", {level.scene}});
        }
        // A finished level shows its best time (over every car) under its tile.
        if (Transform* best = built->transform().find("BestTime")) {
            const std::optional<float> t = best_times::levelBest(level.scene);
            if (auto* text = best->gameObject().GetComponent<ui::Text>(); text && t) text->setText("Best " + best_times::format(*t));
            best->gameObject().SetActive(t.has_value());
        }
        Transform* lock = built->transform().find("Lock");
        screen->_levels.push_back(built);
        screen->locked_level.push_back(lock ? &lock->gameObject() : nullptr);
        world().awaken(*built);
    }
    if (auto* row = content->GetComponent<ui::RectTransform>()) {
        const float count = static_cast<float>(levels.size());
        row->setSizeDelta({2 * first + spacing * std::max(count - 1, 0.f), row->sizeDelta().y});
    }
}

}  // namespace zel

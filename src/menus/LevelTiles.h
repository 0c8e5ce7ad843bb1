#pragma once
// The tiles of the level selection, one per level of the levels table (data/level_table.h), built
// when the menu scene loads: a copy of `tile` named after the level's scene under `content`, a
// row from the left edge (`first`, then every `spacing` units), its label from the table, its
// lock overlay ("Lock") shown unless the level has no unlock flag, a click that picks the level
// on `screen`, the level's best time under it once it has one (data/best_times.h), its finished
// mark ("Face/Finished") only once the player has finished it. `end` (optional, a child of
// `content` anchored at its left edge) is placed after the last tile: the row ends with it, and
// the keys' focus arriving on the last tile scrolls it into sight with the tile. The
// row's width follows the number of levels, and the level screen's lists of buttons and
// overlays are filled in the table's order.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

#include <string>

namespace zel {

class Level_Screen;

class LevelTiles : public Component {
public:
    Ref<Level_Screen> screen;
    Ref<GameObject> content;
    std::string tile = "ui/LevelButton";
    float first = 110;     // the first tile's centre, from the row's left edge
    float spacing = 180;   // from one tile's centre to the next
    Ref<GameObject> end;

    void awake() override;
    void update() override;

private:
    Ref<GameObject> last_;
    bool lastFocused_ = false;
};

}  // namespace zel

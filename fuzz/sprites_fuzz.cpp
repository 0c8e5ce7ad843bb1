// A sprite sheet (assets/textures/<folder>/sprites.json).
#include "fuzz_json.h"

#include "platform/ui/sprite_info.h"

#include <cmath>

ZEL_FUZZ_TARGET(sprites) {
    auto j = zel::fuzz::parsedJson(input, "textures/sprites.json");
    if (!j) return;
    try {
        for (auto& [name, info] : zel::ui::parseSpriteSheet(*j)) {
            if (!std::isfinite(info.size.x) || !std::isfinite(info.size.y)) zel::fuzz::broken("a sprite size not finite");
        }
    } catch (const std::exception&) {
        // FieldError, or the JSON library's own for a missing size: the sheet is refused.
    }
}

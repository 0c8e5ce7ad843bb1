#pragma once
// The message a player gets when a scene fails to load during play (a damaged or missing level,
// menu or clip file), with a way back: to the menu, or to the start scene when the menu itself is
// what failed, and out of the game when both have. The file at fault is named on the panel and
// in the log. Set as the scene manager's failure handler at start-up; a headless run ends with
// the error instead.
#include "platform/core/component.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/text.h"

#include <string>

namespace zel {

class LoadFailedPanel : public Component {
public:
    Ref<ui::Text> message;
    Ref<ui::Text> backLabel;
    std::string target;  // the scene Back loads ("": Back quits the game)

    // Bound to the panel's button.
    void Back();

    // Shows the panel over whatever is left of the game; false when it cannot be built (its own
    // template is damaged too).
    static bool show(World& world, const SceneManager::Failure& failure);
    // The file a load error names last: the one at fault ("" when it names none).
    static std::string fileAtFault(const std::string& error);
};

}  // namespace zel

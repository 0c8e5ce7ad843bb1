#pragma once
// The Settings panel's ghost car switch: shows its "On" or "Off" button as the setting
// "GhostCar" stands (on when absent) and stores the player's choice. The levels read the setting
// when they load (src/replay/GhostCar.cpp).
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class GhostCarToggle : public Component {
public:
    Ref<GameObject> on, off;

    void start() override;
    // Bound to the two buttons: the "On" button switches it off (false), the "Off" one on.
    void ghost(bool status);
    static bool enabledSetting();
};

}  // namespace zel

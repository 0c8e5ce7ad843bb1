#pragma once
// Chooses how the level's car is driven: with the on-screen driving buttons (phones, the
// setting "touch_controls" of the settings file "game"), or with the keyboard and game
// controller (desktop), in which case the on-screen driving buttons and the steering-mode button
// are hidden. Sits in the level's HUD; runs on the level's first frame, before the car wakes.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class TouchDriving : public Component {
public:
    Ref<GameObject> drivingButtons;
    Ref<GameObject> steeringModeButton;

    void start() override;
    static bool touchControls();
};

}  // namespace zel

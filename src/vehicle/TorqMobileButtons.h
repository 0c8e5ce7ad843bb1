#pragma once
// The level UI's holder of the six on-screen driving buttons; the car fetches their ramp
// components from here on its first frame. `boostButton` may be empty.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class TorqMobileButtons : public Component {
public:
    Ref<GameObject> gasButton, brakeButton, leftButton, rightButton, handbrakeButton, boostButton;
};

}  // namespace zel

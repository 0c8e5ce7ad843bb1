/*
 * Applies the touch or desktop choice once, when the component starts.
 */
#include "gameplay/TouchDriving.h"

#include "gameplay/Game_Manager.h"
#include "platform/reflect/registry.h"
#include "platform/scene/config.h"
#include "vehicle/TorqCarControllerV2.h"

namespace zel {

ZEL_COMPONENT(TouchDriving, "TouchDriving") {
    t.field("drivingButtons", &TouchDriving::drivingButtons);
    t.field("steeringModeButton", &TouchDriving::steeringModeButton);
}

bool TouchDriving::touchControls() { return Config::getBool("game", "touch_controls", false); }

void TouchDriving::start() {
    const bool touch = touchControls();
    // With touch on, both objects stay as the scene has them and only the car's flag is set.
    if (!touch) {
        if (drivingButtons) drivingButtons->SetActive(false);
        if (steeringModeButton) steeringModeButton->SetActive(false);
        return;
    }
    // With no level controller or no car yet, nothing is flagged, and start does not try again
    // later.
    if (Game_Manager* gm = Game_Manager::instance.get()) {
        if (TorqCarControllerV2* car = gm->carController()) car->mobileController = true;
    }
}

}  // namespace zel

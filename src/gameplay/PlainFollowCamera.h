#pragma once
// A plain camera that follows the level's car from behind and above, easing towards its place on
// game time (so it holds still while the level is paused or frozen) and snapping after a jump of
// the car back to the track.
#include "platform/core/component.h"

namespace zel {

class PlainFollowCamera : public Component {
public:
    float distance = 8.5f;
    float height = 3.4f;
    float lookHeight = 1.1f;
    float stiffness = 5.f;  // 1/s: how fast the camera closes on its place

    void lateUpdate() override;
};

}  // namespace zel

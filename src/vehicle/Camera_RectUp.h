#pragma once
// Motion blur outside play: every 0.2 s of real time (so also while paused) the camera's blur is
// switched on when the level is not in Game_Play and off when it is.
#include "platform/core/component.h"

namespace zel {

class Camera;
class MotionBlur;

class Camera_RectUp : public Component {
public:
    Ref<Camera> Cam;
    Ref<MotionBlur> _motionBlur;

    void start() override;
    Routine FixedUpdated();
};

}  // namespace zel

#pragma once
// The garage's camera follower: every frame it glides (critically damped) so that the view
// point (x, y) of its viewport at distance z comes to rest over its target, without turning.
// The garage sets the target to the car on show; a glide never passes its destination.
#include "platform/core/component.h"
#include "platform/math/math.h"

namespace zel {

class SmoothCamera2D : public Component {
public:
    float dampTime = 0.15f;
    Vector3 velocity{0.f};
    Ref<GameObject> target;  // the object whose transform it frames
    float x = 0, y = 0, z = 0.5f;

    void start() override;
    void update() override;
};

}  // namespace zel

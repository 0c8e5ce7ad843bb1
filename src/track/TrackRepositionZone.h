#pragma once
// A stretch of road whose reposition point is `point`: when the car's collider tagged
// "PlayerCollider" enters the volume, the car's `reposition_point` becomes `point`, so the
// reposition button puts the car back at the start of the section it is driving.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class TrackRepositionZone : public Component {
public:
    Ref<GameObject> point;
    void onTriggerEnter(Collider& other) override;
};

}  // namespace zel

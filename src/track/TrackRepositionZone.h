#pragma once
// The start of a section of road, with its reposition point `point`: when the car's collider
// tagged "PlayerCollider" enters the volume, the car's reposition point (the object the level
// gave it) moves to `point`, so the reposition button puts the car back at the start of the
// section it is driving. A car the level gave none takes `point` itself.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class TrackRepositionZone : public Component {
public:
    Ref<GameObject> point;
    void onTriggerEnter(Collider& other) override;
};

}  // namespace zel

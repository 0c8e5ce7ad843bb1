#pragma once
// A checkpoint: a trigger volume on the track. When the car's collider tagged "PlayerCollider"
// enters it, the car's respawn point becomes `near_Checkpoint` (position and facing); the latest
// checkpoint entered wins, an older one entered again moves the point back.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class checkpoint : public Component {
public:
    Ref<GameObject> near_Checkpoint;
    bool isReposition = false;  // set in scenes; nothing reads it

    void onTriggerEnter(Collider& other) override;
};

}  // namespace zel

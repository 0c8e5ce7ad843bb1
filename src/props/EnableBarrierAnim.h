#pragma once
// On a floor switch: the car calls Enable_Anim() when it completes the pair of switches, which
// enables the barrier's animation (it then plays and opens the barrier).
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class EnableBarrierAnim : public Component {
public:
    Ref<GameObject> barrier_animator_obj;
    Ref<Component> barrier_animator;  // the barrier's Animation (or Animator)

    void start() override;
    void Enable_Anim();
};

}  // namespace zel

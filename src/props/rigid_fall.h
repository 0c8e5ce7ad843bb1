#pragma once
// A block that drops away once the player's car stands on it, and can be put back home. A car
// rests on its wheels, whose ground contact is no collision: a wheel of the car tagged "Player"
// standing on the block counts as the car touching it.
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/physics/wheel_collider.h"

#include <vector>

namespace zel {

class rigid_fall : public Component {
public:
    float x = 0, y = 0, z = 0;  // home position in the parent's space

    void fixedUpdate() override;
    void onCollisionStay(const Collision& c) override;
    void onCollisionExit(const Collision& c) override;

    void fall_obj();         // gravity on, every constraint off: the block drops
    void freez_rig();        // position and rotation frozen on every axis
    void reset_transform();  // home, upright, frozen

    bool released() const { return released_; }

private:
    bool released_ = false;
    Ref<GameObject> player_;
    std::vector<Ref<WheelCollider>> wheels_;  // the player's, as last looked up
    long lookedForPlayer_ = -1000;
    long lookedForWheels_ = -1000;
};

}  // namespace zel

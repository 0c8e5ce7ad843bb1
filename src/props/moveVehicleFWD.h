#pragma once
// A vehicle that pushes itself along its own −x axis as it stood when released (its component
// enabled by an Activate_Obj trigger), and stops dead for good when it reaches the world bounds.
// A van placed unturned pushes along the world's −x axis; one turned with the road it stands
// by crosses that road the same way.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class Rigidbody;

class moveVehicleFWD : public Component {
public:
    Ref<Rigidbody> rgb;
    float force_val = 9000;
    Transform* thisTransform = nullptr;
    Ref<GameObject> enable_obj;  // shown when the vehicle falls off

    void start() override;
    void fixedUpdate() override;
    void onCollisionEnter(const Collision& c) override;
    // The world bounds are trigger volumes, met as overlaps rather than contacts.
    void onTriggerEnter(Collider& other) override;

    bool stopped() const { return stopped_; }

private:
    void reached(const GameObject& other);
    bool stopped_ = false;
    bool aimed_ = false;
    Vector3 push_{-1, 0, 0};
};

}  // namespace zel

#pragma once
// A suspension bridge whose inner planks come loose the first time the player's car drives onto
// it. `part` holds every rigid body of the bridge in hierarchy order: the first two and the last
// stay fixed, part[2] … part[n − 2] become free bodies.
#include "platform/core/component.h"

#include <vector>

namespace zel {

class Rigidbody;

class Suspension_bridge : public Component {
public:
    std::vector<Ref<Rigidbody>> part;
    bool isTrigger = false;  // released

    void start() override;
    void onTriggerEnter(Collider& other) override;
};

}  // namespace zel

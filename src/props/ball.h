#pragma once
// A loose ball on the track: gone for the rest of the level once it reaches the world bounds.
#include "platform/core/component.h"

namespace zel {

class ball : public Component {
public:
    void onCollisionEnter(const Collision& c) override;
    // The world bounds are trigger volumes, met as overlaps rather than contacts.
    void onTriggerEnter(Collider& other) override;

private:
    void reached(const GameObject& other);
};

}  // namespace zel

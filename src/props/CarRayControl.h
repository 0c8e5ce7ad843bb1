#pragma once
// A prop that throws out hit particles where something strikes it, at most once every half
// second of level time.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class CarRayControl : public Component {
public:
    Ref<GameObject> hitParticleTemplate;
    float lastHitSoundTime = 0;  // level time of the last accepted hit

    void onCollisionEnter(const Collision& c) override;
};

}  // namespace zel

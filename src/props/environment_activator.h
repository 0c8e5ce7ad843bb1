#pragma once
// Shows the scenery ahead (`upcoming_objects`) when the player's car body (tagged "Player")
// arrives. Nothing hides it again.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class environment_activator : public Component {
public:
    Ref<GameObject> disable_objects;  // used by nothing
    Ref<GameObject> upcoming_objects;

    void onTriggerEnter(Collider& other) override;
};

}  // namespace zel

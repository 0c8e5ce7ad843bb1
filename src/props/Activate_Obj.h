#pragma once
// A trigger that anything entering sets off, once: it releases a pushing vehicle (`isEnable`:
// enables the moveVehicleFWD on `obj` and hides `disObj`) or hides `obj`.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class Activate_Obj : public Component {
public:
    bool isEnable = false;
    Ref<GameObject> obj;
    Ref<GameObject> disObj;

    void onTriggerEnter(Collider& other) override;
};

}  // namespace zel

#pragma once
// On each car: shows the boost flame while the boost is held (the car calls boost_enable).
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class boost_effect : public Component {
public:
    Ref<GameObject> boost_particles;
    void boost_enable(bool status);
};

}  // namespace zel

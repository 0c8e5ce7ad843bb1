#pragma once
// Switches a second canvas on and off together with its own object.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class SecondaryCanvas : public Component {
public:
    Ref<GameObject> Sec_Canvas;

    void onEnable() override;
    void onDisable() override;
};

}  // namespace zel

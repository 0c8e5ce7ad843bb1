#pragma once
// Keeps its object turned like the main camera (billboards, sky props).
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class followMainCam : public Component {
public:
    Ref<GameObject> MainCam;
    void update() override;
};

}  // namespace zel

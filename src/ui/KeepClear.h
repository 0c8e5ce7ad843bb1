#pragma once
// Keeps an interface element where it was placed (the coins and the countdown at the top
// centre of the HUD) unless the screen is too narrow for it beside other elements (the
// buttons at the top right on a 4:3 screen): then it moves left just far enough to leave
// `margin` pixels of the reference canvas between it and the leftmost of those shown.
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/math/math.h"

#include <vector>

namespace zel {

class KeepClear : public Component {
public:
    std::vector<Ref<GameObject>> clearOf;
    float margin = 12.f;

    void awake() override;
    void lateUpdate() override;

private:
    void place();

    Vector2 placed_{0.f};
    bool havePlace_ = false;
};

}  // namespace zel

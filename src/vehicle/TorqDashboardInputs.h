#pragma once
// The gauges' feed (one in the level's HUD): the car writes its rpm, speed and gear here and
// turns the needles; TorqDashboardDisplay draws them.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

namespace ui {
class RectTransform;
}

class TorqDashboardInputs : public Component {
public:
    enum UIType { UI = 0, Lume = 1 };

    UIType _UIType = UI;
    Ref<GameObject> RPMNeedle, KMHNeedle;
    Ref<ui::RectTransform> RPMNeedleUI, KMHNeedleUI;
    Ref<GameObject> RPMNeedleLume, KMHNeedleLume;
    float RPM = 0;
    float KMH = 0;
    float Gear = 0;

    // Finds the needles of the kind in use: the rectangles of RPMNeedle and KMHNeedle, or the
    // two objects themselves.
    void resolveNeedles();
};

}  // namespace zel

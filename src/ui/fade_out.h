#pragma once
// A countdown ring on a dialog: when enabled its image empties by 0.006 a frame, and once empty
// the level controller's two dialog close buttons appear (168 steps, 167 frames after enabling).
#include "platform/core/component.h"

namespace zel {

namespace ui {
class Image;
}

class fade_out : public Component {
public:
    Ref<ui::Image> img;
    float fill_amount = 1;

    void onEnable() override;
    Routine _Update();
};

}  // namespace zel

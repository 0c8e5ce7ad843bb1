#pragma once
// The render-scale slider of the settings: 50 % to 100 % of the quality level's resolution, in
// steps of 5 %, applied at once and kept in the settings store ("RenderScale", a float 0.5 .. 1),
// independent of the quality level. The stored scale is applied at start-up (a start-up hook),
// before the first frame. Scene fields: slider, valueLabel (shows "75 %").
#include "platform/core/component.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace zel {

class RenderScaleSetting : public Component {
public:
    static constexpr float kStep = 0.05f;

    Ref<ui::Slider> slider;
    Ref<ui::Text> valueLabel;

    void start() override;

    // The slider's value change: snapped to the step, applied and stored.
    void setRenderScale(float scale);

    // The scale the store holds, or 1 (a value outside 0.5 .. 1 is clamped, with a warning).
    static float stored();

private:
    void show(float scale);
};

}  // namespace zel

#pragma once
// A scrollbar: a handle of relative `size` (0..1 of the track) at position `value` (0..1)
// along the scrollbar's rectangle. Dragging moves the handle with the pointer. With
// numberOfSteps above 1 the value snaps to that many evenly spaced positions. Changes call
// onValueChanged with the value, unless set "without notify" or unchanged.
//
// Scene fields: interactable, targetGraphic, value, size, numberOfSteps,
// direction ("LeftToRight" | "RightToLeft" | "BottomToTop" | "TopToBottom"), onValueChanged,
// handleColor.
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_event.h"

namespace zel::ui {

using ScrollbarDirection = SliderDirection;

class Scrollbar : public Selectable, public DragHandler {
public:
    UiEvent<float> onValueChanged;
    ScrollbarDirection direction = ScrollbarDirection::LeftToRight;
    Color handleColor{0.85f, 0.85f, 0.88f, 0.95f};

    float value() const;
    void setValue(float v) { set(v, true); }
    void setValueWithoutNotify(float v) { set(v, false); }
    float size() const;
    void setSize(float s) { size_ = s; }
    int numberOfSteps() const { return steps_; }
    void setNumberOfSteps(int n);

    void onBeginDrag(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;

    static void describe(TypeBuilder<Scrollbar>& t);

private:
    float constrain(float v) const;
    void set(float v, bool notify);

    float value_ = 0.f;
    float size_ = 0.2f;
    int steps_ = 0;
    float dragStartValue_ = 0.f;
};

}  // namespace zel::ui

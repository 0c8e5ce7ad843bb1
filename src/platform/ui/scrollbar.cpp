/*
 * Holds a bar's value and handle size and turns drags into value changes. Reads go through
 * constrain, so raw numbers from fields or setSize are brought into range when used. A drag
 * records the starting value, then onDrag feeds setValue, which notifies only when the constrained
 * value differs.
 */
#include "platform/ui/scrollbar.h"

#include "platform/ui/rect_transform.h"

#include <cmath>

namespace zel::ui {

ZEL_COMPONENT(Scrollbar, "Scrollbar") {
    t.inherit<Selectable>();
    Scrollbar::describe(t);
}

void Scrollbar::describe(TypeBuilder<Scrollbar>& t) {
    t.field("value", &Scrollbar::value_);
    t.field("size", &Scrollbar::size_);
    t.field("numberOfSteps", &Scrollbar::steps_);
    t.field("direction", &Scrollbar::direction);
    t.field("handleColor", &Scrollbar::handleColor);
    t.field("onValueChanged", &Scrollbar::onValueChanged);
    t.method("SetValue", &Scrollbar::setValue);
}

float Scrollbar::constrain(float v) const {
    v = std::isnan(v) ? 0.f : mathf::Clamp01(v);
    if (steps_ > 1) {
        // Five steps leave four gaps: 0.6 becomes round(2.4) / 4 = 0.5. Counts of 1 or less skip
        // this, which also avoids dividing by zero.
        const float n = static_cast<float>(steps_ - 1);
        v = std::round(v * n) / n;
    }
    return v;
}

float Scrollbar::value() const { return constrain(value_); }
float Scrollbar::size() const { return std::isnan(size_) ? 0.f : mathf::Clamp01(size_); }

void Scrollbar::setNumberOfSteps(int n) {
    // Read before the step count changes, so the comparison sees the value under the old snapping.
    const float before = value();
    steps_ = n;
    value_ = value();
    if (value_ != before) onValueChanged.invoke(value_);
}

void Scrollbar::set(float v, bool notify) {
    if (std::isnan(v)) return;
    const float before = value();
    value_ = constrain(v);
    if (notify && value_ != before) onValueChanged.invoke(value_);
}

void Scrollbar::onBeginDrag(const PointerEvent&) { dragStartValue_ = value(); }

void Scrollbar::onDrag(const PointerEvent& e) {
    if (!isInteractable()) return;
    auto* rt = gameObject().GetComponent<RectTransform>();
    if (!rt) return;
    const Rect r = rt->screenRect();
    const bool horizontal = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    // The handle travels the track less its own length.
    const float travel = (horizontal ? r.width : r.height) * (1.f - size());
    // A handle that fills the track has nowhere to go, and the division below needs a positive
    // length.
    if (!(travel > 0.f)) return;
    const Vector2 moved = e.position - e.pressPosition;
    float dv = (horizontal ? moved.x : moved.y) / travel;
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) dv = -dv;
    // Adding to the starting value lets small movements build up to the next step instead of being
    // rounded away at each event. On a 200 pixel track with size 0.2, travel is 160, so 40 pixels
    // add 0.25.
    setValue(dragStartValue_ + dv);
}

}  // namespace zel::ui

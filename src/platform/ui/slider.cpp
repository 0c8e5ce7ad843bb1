/*
 * Keeps a number within a range and maps it to and from a position along the slider's rectangle.
 * Pointer presses and drags become a 0..1 fraction, then a value through setNormalizedValue; focus
 * keys step the value directly. Both end in set, which constrains and notifies on change. Range
 * and whole-number setters read the old value first, then let reconstrain compare.
 */
#include "platform/ui/slider.h"

#include "platform/ui/rect_transform.h"

#include <cmath>

namespace zel::ui {

ZEL_COMPONENT(Slider, "Slider") {
    t.inherit<Selectable>();
    Slider::describe(t);
}

void Slider::describe(TypeBuilder<Slider>& t) {
    t.field("minValue", &Slider::min_);
    t.field("maxValue", &Slider::max_);
    t.field("wholeNumbers", &Slider::whole_);
    // Fields bind the raw members, so a value stored this way bypasses set; value() constrains it
    // when read.
    t.field("value", &Slider::value_);
    t.field("direction", &Slider::direction);
    t.field("onValueChanged", &Slider::onValueChanged);
    t.field("fillColor", &Slider::fillColor);
    t.field("handleColor", &Slider::handleColor);
    t.method("SetValue", &Slider::setValue);
    t.method("SetValueWithoutNotify", &Slider::setValueWithoutNotify);
}

float Slider::constrain(float v) const {
    // The ends are sorted because minValue may be the larger one.
    const float lo = std::min(min_, max_), hi = std::max(min_, max_);
    if (std::isnan(v)) v = lo;
    v = mathf::Clamp(v, lo, hi);
    if (whole_) {
        // The nearest whole number inside the range (the range's low end when it holds none).
        const float wlo = std::ceil(lo), whi = std::floor(hi);
        // In 0.5..3.5, a value of 3.5 rounds to 4 and is clamped back to 3. The range 0.2..0.8
        // holds no whole number, so the result is 0.2.
        v = wlo <= whi ? mathf::Clamp(std::round(v), wlo, whi) : lo;
    }
    return v;
}

void Slider::set(float v, bool notify) {
    if (std::isnan(v)) return;
    const float before = value();
    value_ = constrain(v);
    if (notify && value_ != before) onValueChanged.invoke(value_);
}

void Slider::reconstrain(float before) {
    // Stores the constrained result for good: 8 in 0..10 becomes 5 when the maximum drops to 5,
    // and raising the maximum again does not restore it.
    value_ = value();
    if (value_ != before) onValueChanged.invoke(value_);
}

void Slider::setMinValue(float v) {
    if (std::isnan(v)) return;
    // Must be read before the range changes, or the move would go unnoticed and no event would be
    // sent.
    const float before = value();
    min_ = v;
    reconstrain(before);
}

void Slider::setMaxValue(float v) {
    if (std::isnan(v)) return;
    const float before = value();
    max_ = v;
    reconstrain(before);
}

void Slider::setWholeNumbers(bool on) {
    const float before = value();
    whole_ = on;
    reconstrain(before);
}

float Slider::normalizedValue() const {
    if (min_ == max_) return 0.f;
    // Also holds for a reversed range: with min 10 and max 0, a value of 7.5 gives -2.5 / -10 =
    // 0.25.
    return mathf::Clamp01((value() - min_) / (max_ - min_));
}

void Slider::setNormalizedValue(float t) {
    if (std::isnan(t)) return;
    setValue(mathf::LerpUnclamped(min_, max_, mathf::Clamp01(t)));
}

void Slider::setFromPointer(Vector2 p) {
    auto* rt = gameObject().GetComponent<RectTransform>();
    if (!rt) return;
    const Rect r = rt->screenRect();
    const bool horizontal = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    const float length = horizontal ? r.width : r.height;
    if (!(length > 0.f)) return;
    float t = horizontal ? (p.x - r.x) / length : (p.y - r.y) / length;
    // On a rectangle from x = 100 with width 200, a pointer at 150 gives 0.25, or 0.75 for
    // RightToLeft.
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) t = 1.f - t;
    setNormalizedValue(t);
}

bool Slider::onMove(Vector2 d) {
    if (!isInteractable()) return false;
    const bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    float along = vertical ? d.y : d.x;
    // Movement across the slider is not used, which the caller learns from the false result.
    if (along == 0.f) return false;
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) along = -along;
    const float step = whole_ ? 1.f : std::fabs(max_ - min_) * 0.1f;
    // With a reversed range, moving towards the maximum means lowering the number.
    const float towardsMax = max_ >= min_ ? 1.f : -1.f;
    setValue(value() + (along > 0.f ? step : -step) * towardsMax);
    // Reported as used even when the value is already at its end.
    return true;
}

void Slider::onPointerDown(const PointerEvent& e) {
    // The base handler records the hold; overriding without this call would lose the pressed look.
    Selectable::onPointerDown(e);
    if (isInteractable()) setFromPointer(e.position);
}

void Slider::onDrag(const PointerEvent& e) {
    if (isInteractable()) setFromPointer(e.position);
}

}  // namespace zel::ui

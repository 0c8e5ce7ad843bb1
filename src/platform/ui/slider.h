#pragma once
// A slider: a value between minValue and maxValue (either may be the larger), optionally whole
// numbers only. The value is always kept within range, whatever a file or code sets. Changing
// it (from code, or by pressing or dragging along the slider's rectangle) calls onValueChanged
// with the new value, unless it is set "without notify" or did not change. Changing the range
// or wholeNumbers may move the value, which also notifies.
//
// Scene fields: interactable, targetGraphic, minValue, maxValue, wholeNumbers, value,
// direction ("LeftToRight" | "RightToLeft" | "BottomToTop" | "TopToBottom"), onValueChanged
// (bindings; one without an argument of its own receives the value), fillColor, handleColor
// (the handle is drawn only while the slider is interactable).
#include "platform/ui/enum_field.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace zel::ui {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
template <>
struct EnumNames<SliderDirection> {
    static constexpr std::array<const char*, 4> names{"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"};
};

class Slider : public Selectable, public DragHandler {
public:
    UiEvent<float> onValueChanged;
    SliderDirection direction = SliderDirection::LeftToRight;
    // The drawn fill (up to the value) and handle.
    Color fillColor{0.3f, 0.75f, 1.f, 1.f};
    Color handleColor{0.95f, 0.95f, 0.95f, 1};

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    bool wholeNumbers() const { return whole_; }
    void setMinValue(float v);
    void setMaxValue(float v);
    void setWholeNumbers(bool on);

    float value() const { return constrain(value_); }
    // NaN is ignored.
    void setValue(float v) { set(v, true); }
    void setValueWithoutNotify(float v) { set(v, false); }
    // 0 at minValue, 1 at maxValue (0 when they are equal).
    float normalizedValue() const;
    void setNormalizedValue(float t);

    void onPointerDown(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    // The focus keys along the slider step it by a tenth of its range (1 for whole numbers).
    bool onMove(Vector2 direction) override;

    static void describe(TypeBuilder<Slider>& t);

private:
    float constrain(float v) const;
    void set(float v, bool notify);
    void reconstrain(float before);
    void setFromPointer(Vector2 screenPos);

    float min_ = 0.f;
    float max_ = 1.f;
    bool whole_ = false;
    float value_ = 0.f;
};

}  // namespace zel::ui

namespace zel {
template <>
struct FieldTraits<ui::SliderDirection> : ui::NamedEnumTraits<ui::SliderDirection> {};
}  // namespace zel

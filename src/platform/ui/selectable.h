#pragma once
// The base of the controls the player presses: buttons, sliders, dropdowns, scrollbars. It
// keeps the pressed state for the drawing side and decides whether the control responds.
//
// Scene fields: interactable, targetGraphic (the graphic the drawing side tints by state;
// optional).
#include "platform/core/component.h"
#include "platform/reflect/registry.h"
#include "platform/ui/enum_field.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_events.h"

namespace zel::ui {

enum class SelectionState { Normal, Pressed, Disabled };
template <>
struct EnumNames<SelectionState> {
    static constexpr std::array<const char*, 3> names{"Normal", "Pressed", "Disabled"};
};

class Selectable : public Component, public PointerDownHandler, public PointerUpHandler {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;

    void setInteractable(bool on) { interactable = on; }
    // Interactable, active and enabled, and no enabled CanvasGroup above forbids interaction.
    bool isInteractable() const;
    // Held down by a pointer that went down on it (false while not interactable).
    bool isPressed() const { return pressed_ && isInteractable(); }
    SelectionState state() const;

    void onPointerDown(const PointerEvent& e) override;
    void onPointerUp(const PointerEvent& e) override;
    void onDisable() override { pressed_ = false; }

protected:
    Selectable() = default;

private:
    bool pressed_ = false;
};

}  // namespace zel::ui

#pragma once
// The base of the controls the player presses: buttons, sliders, dropdowns, scrollbars. It
// keeps the pressed state for the drawing side and decides whether the control responds.
//
// Looks: the drawing side multiplies the target graphic's colour by the colour of the state
// (normal, pressed, disabled, focused) and, while pressed, draws the target graphic and
// everything under it moved by `pressedOffset` canvas units (a face that sinks onto its edge).
//
// Keyboard and controller: with `navigation` "Automatic" the control takes part in focus
// navigation (navigation.h); "None" leaves it to the pointer only (driving controls). When
// nothing has the focus, the reachable control with the highest `focusPriority` gets it first.
// The focus outline follows the control's rectangle with corners of `focusRadius` canvas units
// (negative: the style's button radius; a large value makes it round).
//
// Scene fields: interactable, targetGraphic (the graphic the drawing side tints by state;
// optional), normalColor, pressedColor, disabledColor, focusedColor, pressedOffset,
// navigation ("Automatic" | "None"), focusPriority, focusRadius.
#include "platform/core/component.h"
#include "platform/reflect/registry.h"
#include "platform/ui/enum_field.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_events.h"

namespace zel::ui {

enum class SelectionState { Normal, Pressed, Disabled, Focused };
template <>
struct EnumNames<SelectionState> {
    static constexpr std::array<const char*, 4> names{"Normal", "Pressed", "Disabled", "Focused"};
};
enum class NavigationMode { Automatic, None };
template <>
struct EnumNames<NavigationMode> {
    static constexpr std::array<const char*, 2> names{"Automatic", "None"};
};

class Selectable : public Component, public PointerDownHandler, public PointerUpHandler {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    Color focusedColor{1, 1, 1, 1};
    Vector2 pressedOffset{0.f, 0.f};
    NavigationMode navigation = NavigationMode::Automatic;
    int focusPriority = 0;
    float focusRadius = -1.f;

    void setInteractable(bool on) { interactable = on; }
    // Interactable, active and enabled, and no enabled CanvasGroup above forbids interaction.
    bool isInteractable() const;
    // Held down by a pointer that went down on it, or briefly after a key press (false while
    // not interactable).
    bool isPressed() const;
    // Has the keyboard / controller focus and the outline is showing.
    bool isFocused() const;
    SelectionState state() const;
    // The colour multiplier of the current state.
    Color tint() const;
    // Shows the pressed look for `seconds` of real time (a key press has no hold).
    void flashPressed(float seconds = 0.12f);

    // What the focus keys do on the focused control: the submit key (return, A) and a move the
    // control uses itself (a slider's left and right). True when the control used the key.
    virtual bool onSubmit() { return false; }
    virtual bool onMove(Vector2 /*direction*/) { return false; }
    // The focus left this control.
    virtual void onFocusLost() {}
    // Holds something open that the focus keys drive (a dropdown's list), however it was opened:
    // the next arrow or submit key goes to this control.
    virtual bool capturesKeys() const { return false; }

    void awake() override;
    void onPointerDown(const PointerEvent& e) override;
    void onPointerUp(const PointerEvent& e) override;
    void onDisable() override { pressed_ = false; }

protected:
    Selectable() = default;

private:
    bool pressed_ = false;
    double pressedUntil_ = -1;
};

}  // namespace zel::ui

namespace zel {
template <>
struct FieldTraits<ui::NavigationMode> : ui::NamedEnumTraits<ui::NavigationMode> {};
}  // namespace zel

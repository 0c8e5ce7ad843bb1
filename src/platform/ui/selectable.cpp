/*
 * Works out how a control looks and whether it responds, from its own flag, its enabled state, its
 * canvas groups, the pointer and the focus. The result is computed on each query, not stored: tint
 * asks state, which asks isInteractable, isPressed and isFocused in that order of priority. Only
 * the pointer hold and the end time of a key flash are kept.
 */
#include "platform/ui/selectable.h"

#include "platform/core/world.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/navigation.h"

namespace zel::ui {

ZEL_COMPONENT(Selectable, "Selectable") {
    t.field("interactable", &Selectable::interactable);
    t.field("targetGraphic", &Selectable::targetGraphic);
    t.field("normalColor", &Selectable::normalColor);
    t.field("pressedColor", &Selectable::pressedColor);
    t.field("disabledColor", &Selectable::disabledColor);
    t.field("focusedColor", &Selectable::focusedColor);
    t.field("pressedOffset", &Selectable::pressedOffset);
    t.field("navigation", &Selectable::navigation);
    t.field("focusPriority", &Selectable::focusPriority);
    t.field("focusRadius", &Selectable::focusRadius);
    t.method("SetInteractable", &Selectable::setInteractable);
}

void Selectable::awake() {
    // The navigation service reads the focus keys every frame once any control exists.
    gameObject().world().service<Navigation>();
}

bool Selectable::isInteractable() const {
    return interactable && isActiveAndEnabled() && groupStateOf(gameObject()).interactable;
}

bool Selectable::isPressed() const {
    if (!isInteractable()) return false;
    // Either source is enough: a pointer still held, or a flash whose end time has not been
    // reached.
    return pressed_ || gameObject().world().time().realtime < pressedUntil_;
}

bool Selectable::isFocused() const {
    const Navigation* nav = gameObject().world().findService<Navigation>();
    // Focus counts only while the outline is shown, so a control can hold the focus and still be
    // drawn as normal.
    return nav && nav->outlineShown() && nav->focused() == this;
}

SelectionState Selectable::state() const {
    // Disabled wins over pressed and pressed over focused, so a focused control being held shows
    // pressedColor.
    if (!isInteractable()) return SelectionState::Disabled;
    if (isPressed()) return SelectionState::Pressed;
    return isFocused() ? SelectionState::Focused : SelectionState::Normal;
}

Color Selectable::tint() const {
    switch (state()) {
        case SelectionState::Pressed: return pressedColor;
        case SelectionState::Disabled: return disabledColor;
        case SelectionState::Focused: return focusedColor;
        case SelectionState::Normal: break;
    }
    return normalColor;
}

void Selectable::flashPressed(float seconds) { pressedUntil_ = gameObject().world().time().realtime + seconds; }

void Selectable::onPointerDown(const PointerEvent&) {
    if (isInteractable()) pressed_ = true;
}

// Released without checking isInteractable, so a control disabled during a press does not come
// back looking held.
void Selectable::onPointerUp(const PointerEvent&) { pressed_ = false; }

}  // namespace zel::ui

#include "platform/ui/selectable.h"

#include "platform/ui/canvas_group.h"

namespace zel::ui {

ZEL_COMPONENT(Selectable, "Selectable") {
    t.field("interactable", &Selectable::interactable);
    t.field("targetGraphic", &Selectable::targetGraphic);
    t.method("SetInteractable", &Selectable::setInteractable);
}

bool Selectable::isInteractable() const {
    return interactable && isActiveAndEnabled() && groupStateOf(gameObject()).interactable;
}

SelectionState Selectable::state() const {
    if (!isInteractable()) return SelectionState::Disabled;
    return pressed_ ? SelectionState::Pressed : SelectionState::Normal;
}

void Selectable::onPointerDown(const PointerEvent&) {
    if (isInteractable()) pressed_ = true;
}

void Selectable::onPointerUp(const PointerEvent&) { pressed_ = false; }

}  // namespace zel::ui

/*
 * Exposes the button's binding list and press method to scenes, and carries out a press.
 */
#include "platform/ui/button.h"

#include "platform/ui/ui_system.h"

namespace zel::ui {

ZEL_COMPONENT(Button, "Button") {
    t.inherit<Selectable>();
    t.field("onClick", &Button::onClick);
    t.method("Press", &Button::press);
}

bool Button::press() {
    if (!isInteractable()) return false;
    // The UI-wide hook runs first, before the button's own bindings.
    if (auto* ui = world().findService<UiSystem>(); ui && ui->buttonPressed) ui->buttonPressed(*this);
    onClick.invoke();
    return true;
}

}  // namespace zel::ui

/*
 * Registers the button for scenes and gates its callback: clicks, submits and the registered
 * "Press" all go through press().
 */
#include "platform/ui/button.h"

namespace zel::ui {

ZEL_COMPONENT(Button, "Button") {
    t.inherit<Selectable>();
    t.field("onClick", &Button::onClick);
    t.method("Press", &Button::press);
}

bool Button::press() {
    if (!isInteractable()) return false;
    onClick.invoke();
    return true;
}

}  // namespace zel::ui

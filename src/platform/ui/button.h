#pragma once
// A button: a click on it (or on any child graphic without a click handler of its own) calls
// `onClick` when the button is active, enabled and interactable; otherwise nothing happens.
//
// Scene fields: interactable, targetGraphic, onClick (a list of bindings, see ui_event.h).
#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace zel::ui {

class Button : public Selectable, public PointerClickHandler {
public:
    UiEvent<> onClick;

    // Calls onClick when the button may respond; returns whether it did.
    bool press();

    void onPointerClick(const PointerEvent&) override { press(); }
    // The submit key presses it, with a short pressed look.
    bool onSubmit() override {
        if (!isInteractable()) return false;
        flashPressed();
        press();
        return true;
    }
};

}  // namespace zel::ui

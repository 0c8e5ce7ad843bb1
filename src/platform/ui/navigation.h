#pragma once
// Keyboard and controller use of the UI: one control at a time has the focus, the arrow keys
// (and a controller's d-pad and left stick: the input model's NavUp ... NavRight buttons) move it
// to the nearest control in that direction, and the submit keys (return, space, a controller's A:
// the Submit button) press it. These keys are fixed: rebinding the driving keys leaves them. Reach it
// with world.service<ui::Navigation>(); every control creates it.
//
// Candidates are the controls with navigation "Automatic" that are interactable and that a
// pointer could reach at their centre: shown, under no raycast-blocking graphic drawn over them
// (a dialog over a panel keeps the focus inside the dialog). A control scrolled out of its
// scroll view still counts, and the view scrolls to show it when it gets the focus.
//
// The first key press when nothing has the focus (or the focused control went away, e.g. its
// panel closed) gives it to the reachable control with the highest focusPriority, ties to the
// one highest on the screen, then leftmost. While the outline shows and the focused control
// goes away, the focus moves that way by itself, and keeps moving to the first control of what
// opens next (a panel sliding in) until the player moves it or presses a control. Any pointer press hides the outline and drops
// the focus: mouse and touch players never see it.
//
// A focused control may use a key itself (a dropdown's list, a slider's left and right,
// Selectable::onSubmit / onMove); escape or backspace (a controller's B) closes an open
// dropdown list. A list opened by the pointer takes the next key too: the focus goes to it and
// the key acts there (not on the control highest on the screen). Held arrow keys repeat after
// kRepeatDelay every kRepeatInterval seconds.
#include "platform/core/world.h"
#include "platform/math/math.h"

#include <vector>

namespace zel::ui {

class Selectable;

class Navigation : public WorldService {
public:
    static constexpr float kRepeatDelay = 0.4f;
    static constexpr float kRepeatInterval = 0.12f;

    explicit Navigation(World& world) : world_(world) {}

    Selectable* focused() const;
    bool outlineShown() const { return shown_ && focused() != nullptr; }
    // Gives the focus to `s` (nullptr: nobody) and shows the outline.
    void setFocus(Selectable* s);
    // A pointer was pressed: the outline hides and the focus goes.
    void pointerUsed();

    // What the keys do; each returns whether anything happened.
    bool move(Vector2 direction);
    bool submit();
    bool cancel();

    // Every control the focus can go to now, in no particular order.
    std::vector<Selectable*> candidates() const;
    bool reachable(const Selectable& s) const;
    // The control the focus goes to first (see above), or nullptr.
    Selectable* firstCandidate() const;

    void onFrameStart() override;

private:
    bool ensureFocus();
    // Whether a key may act on the focused control now: it had the focus with the outline
    // shown, or it holds open what the keys drive (the focus is moved there). Otherwise the key
    // only brings the focus in.
    bool keyMayAct();
    void focusOn(Selectable* s);

    World& world_;
    Ref<Component> focus_;
    bool shown_ = false;
    bool autoPlaced_ = false;  // placed by the follow-along, not yet moved by the player
    // Arrow key repeat.
    int heldDirection_ = -1;
    float heldFor_ = 0, nextRepeat_ = 0;
};

}  // namespace zel::ui

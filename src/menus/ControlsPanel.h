#pragma once
// The Controls panel, opened from the settings: one row per driving action and the pause key,
// each with two keyboard and two controller slots (BindingSlot). Pressing a slot listens for the
// next key (or controller control) and binds it there; a key bound elsewhere is swapped into
// the slot it came from (bindings.h), and every change is stored at once. Pressing the listening
// slot again, closing the panel, or ten seconds without a press stops listening. "Reset to
// defaults" puts every binding back.
#include "platform/core/component.h"
#include "platform/input/bindings.h"
#include "platform/ui/text.h"

#include <string>

namespace zel {

class BindingSlot;

class ControlsPanel : public Component {
public:
    static constexpr float kListenSeconds = 10.f;

    void update() override;
    void onDisable() override;

    // Buttons.
    void resetDefaults();

    // Starts listening for `slot` (or stops, when it is the one listening).
    void listen(BindingSlot& slot);
    bool listeningTo(const BindingSlot& slot) const;
    bool listening() const { return listening_.get() != nullptr; }

private:
    void stop();

    Ref<BindingSlot> listening_;
    float listenedFor_ = 0.f;
};

// One slot's button: shows the key bound there (as the player's layout prints it), or a prompt
// while its panel listens for it. Scene fields: action (an id of bindings.h: "gas", ...), device
// ("keyboard" or "controller"), slot (0 or 1), label (the Text that shows the key).
class BindingSlot : public Component {
public:
    std::string action = "gas";
    std::string device = "keyboard";
    int slot = 0;
    Ref<ui::Text> label;

    void awake() override;
    void update() override;

    // Button: asks the panel above to listen for this slot.
    void listen();

    // What the scene names, checked: false (with a warning once) when it names no slot.
    bool where(Bindings::Action& a, BindDevice& d) const;

private:
    ControlsPanel* panel() const;
    mutable bool warned_ = false;  // a bad scene value is told once
};

}  // namespace zel

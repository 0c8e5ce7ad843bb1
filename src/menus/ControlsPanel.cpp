/*
 * Lets the player rebind controls. A slot passes itself to the panel above it, the panel starts a
 * capture on the input system, and its update polls for the key, binds it and saves. Slots are not
 * told of the result: each rereads its binding every frame. The panel holds a single listening
 * slot, so choosing another ends the first.
 */
#include "menus/ControlsPanel.h"

#include "menus/menu_support.h"
#include "platform/app/report.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/time/time.h"

namespace zel {

ZEL_COMPONENT(ControlsPanel, "ControlsPanel") { t.method("resetDefaults", &ControlsPanel::resetDefaults); }

ZEL_COMPONENT(BindingSlot, "BindingSlot") {
    t.field("action", &BindingSlot::action);
    t.field("device", &BindingSlot::device);
    t.field("slot", &BindingSlot::slot);
    t.field("label", &BindingSlot::label);
    t.method("listen", &BindingSlot::listen);
}

// ---- the panel ----

void ControlsPanel::listen(BindingSlot& s) {
    // Has to be read before stop() clears the listening slot. Choosing the slot that is already
    // listening therefore just cancels it.
    const bool same = listeningTo(s);
    stop();
    Bindings::Action a;
    BindDevice d;
    if (same || !s.where(a, d)) return;
    Input::system().beginCapture(d);
    listening_ = Ref<BindingSlot>(&s);
    listenedFor_ = 0.f;
}

bool ControlsPanel::listeningTo(const BindingSlot& s) const { return listening_.get() == &s; }

void ControlsPanel::stop() {
    // With no slot listening the input system is left alone, so calling this repeatedly does no
    // harm.
    if (listening_) Input::system().cancelCapture();
    listening_ = {};
}

void ControlsPanel::update() {
    BindingSlot* s = listening_.get();
    if (!s) {
        listening_ = {};
        return;
    }
    InputSystem& in = Input::system();
    // Looked at before the timeout, so a key that arrives in the last frame still counts.
    if (auto key = in.takeCaptured()) {
        Bindings::Action a;
        BindDevice d;
        // The bindings are saved only if bind accepts the key; either way listening ends. The log
        // counts slots from 1, so slot 0 is written as 1.
        if (s->where(a, d) && in.bindings().bind(a, d, s->slot, *key)) {
            in.saveBindings();
            log::info("controls: {} {} {} is now {}", Bindings::info(a).id, Bindings::deviceName(d), s->slot + 1, *key);
        }
        listening_ = {};
        buttonSound();
        return;
    }
    // Real time, so the wait also runs out while the game is paused. A capture that has ended
    // elsewhere stops the listening too.
    listenedFor_ += Time::unscaledDeltaTime();
    if (listenedFor_ >= kListenSeconds || !in.capturing()) stop();
}

// A hidden panel gets no more updates to end the capture, so it is cancelled here.
void ControlsPanel::onDisable() { stop(); }

void ControlsPanel::resetDefaults() {
    // Ends a pending capture first, so that a late key cannot overwrite a restored default.
    stop();
    InputSystem& in = Input::system();
    in.bindings().resetToDefaults();
    in.saveBindings();
    buttonSound();
}

// ---- one slot ----

void BindingSlot::awake() {
    Bindings::Action a;
    BindDevice d;
    where(a, d);  // a bad scene value is reported when the menu opens
}

// Turns the scene's text values into an action and a device; a and d are meant for use only when
// it returns true. kActions stands for an unknown action name. The warning is given once per slot,
// because update() asks every frame.
bool BindingSlot::where(Bindings::Action& a, BindDevice& d) const {
    a = Bindings::actionNamed(action);
    const bool ok = a != Bindings::kActions && Bindings::parseDevice(device, d) && slot >= 0 && slot < Bindings::kSlotsPerDevice;
    if (!ok && !warned_) {
        warned_ = true;
        log::warn("BindingSlot on '{}': no slot '{}' {} {}", gameObject().path(), action, device, slot);
    }
    return ok;
}

ControlsPanel* BindingSlot::panel() const { return gameObject().GetComponentInParent<ControlsPanel>(true); }

void BindingSlot::listen() {
    if (ControlsPanel* p = panel()) p->listen(*this);
}

void BindingSlot::update() {
    ui::Text* t = label.get();
    if (!t) return;
    const ControlsPanel* p = panel();
    Bindings::Action a;
    BindDevice d;
    // The prompt comes before the binding, so a listening slot does not show its old key. After
    // that, "?" marks a slot with bad scene values and "-" one with no key bound.
    if (p && p->listeningTo(*this)) t->text = device == "controller" ? "Press a button" : "Press a key";
    else if (!where(a, d)) t->text = "?";
    else if (const std::string& key = Input::system().bindings().key(a, d, slot); key.empty()) t->text = "-";
    else t->text = keys::label(key);
}

// What the panel shows: every binding, and the slot it listens for.
ZEL_REPORT_SECTION("controls") {
    auto panels = world.findObjectsOfType<ControlsPanel>(true);
    if (panels.empty()) return std::nullopt;
    const InputSystem& in = world.service<InputSystem>();
    nlohmann::json bindings = nlohmann::json::object();
    for (int a = 0; a < Bindings::kActions; ++a) {
        nlohmann::json row = nlohmann::json::array();
        // Each row lists the keyboard slots first, then the controller slots; unbound ones stay in
        // as empty strings, so positions are fixed.
        for (BindDevice d : {BindDevice::Keyboard, BindDevice::Controller})
            for (int s = 0; s < Bindings::kSlotsPerDevice; ++s) row.push_back(in.bindings().key(static_cast<Bindings::Action>(a), d, s));
        bindings[Bindings::info(static_cast<Bindings::Action>(a)).id] = row;
    }
    // Stays null unless some slot is listening.
    nlohmann::json listening;
    for (ControlsPanel* p : panels) {
        for (BindingSlot* s : p->gameObject().GetComponentsInChildren<BindingSlot>(true)) {
            if (p->listeningTo(*s)) listening = s->action + " " + s->device + " " + std::to_string(s->slot + 1);
        }
    }
    return nlohmann::json{{"open", panels.front()->gameObject().activeInHierarchy()},
                          {"listening", listening},
                          {"bindings", bindings}};
}

}  // namespace zel

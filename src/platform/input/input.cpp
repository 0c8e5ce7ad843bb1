/*
 * Queues key, touch and accelerometer changes as they are fed, then applies them in one step per
 * frame, so that reads come from a settled snapshot. Key and touch feeds are checked against the
 * state their queue will lead to, not the one now visible, which keeps every queue in a valid
 * order. beginFrame() polls the device, advances the keys, derives buttons and axes from the held
 * keys and finally rebuilds the touch list. The button and axis states share their index order
 * with the static definition tables.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zel {

namespace {

// Virtual axes: the keys that push each one up and down, and how fast it follows them.
struct AxisDef {
    const char* name;
    std::vector<const char*> positive, negative;
};
constexpr float kAxisSpeed = 3.f;  // units per second of unscaled time, towards and back from a target

const std::vector<AxisDef>& axisDefs() {
    static const std::vector<AxisDef> defs = {
        {"Horizontal", {"right", "d"}, {"left", "a"}},
        {"Vertical", {"up", "w"}, {"down", "s"}},
        {"Jump", {"space"}, {}},
    };
    return defs;
}

struct ButtonDef {
    const char* name;
    std::vector<const char*> keys;
};

const std::vector<ButtonDef>& buttonDefs() {
    static const std::vector<ButtonDef> defs = {
        {"Fire2", {"left shift"}},
        {"TorqShiftUp", {"e"}},
        {"TorqShiftDown", {"q"}},
        {"Jump", {"space"}},
        // The menus' back key: escape (a phone's back) or backspace (a controller's B).
        {"Cancel", {"escape", "backspace"}},
    };
    return defs;
}

// Key ids of the definitions, resolved once.
struct Resolved {
    // Entry i belongs to definition i, and so to axes_[i] or buttons_[i].
    std::vector<std::vector<int>> axisPos, axisNeg, buttonKeys;
    Resolved() {
        auto ids = [](const std::vector<const char*>& names) {
            std::vector<int> out;
            // find() gives -1 for an unknown name and beginFrame() uses these ids as indices
            // unchecked, so each key named in the tables must exist in the key list.
            for (const char* n : names) out.push_back(keys::find(n));
            return out;
        };
        for (const AxisDef& a : axisDefs()) {
            axisPos.push_back(ids(a.positive));
            axisNeg.push_back(ids(a.negative));
        }
        for (const ButtonDef& b : buttonDefs()) buttonKeys.push_back(ids(b.keys));
    }
};

const Resolved& resolved() {
    // Built on first use and kept, so the names are not looked up again every frame.
    static const Resolved r;
    return r;
}

template <typename Def>
int findDef(const std::vector<Def>& defs, std::string_view name) {
    for (size_t i = 0; i < defs.size(); ++i) {
        // The match is exact, letter case included, unlike key names, which keys::find() folds to
        // lower case.
        if (name == defs[i].name) return static_cast<int>(i);
    }
    return -1;
}

int axisIndex(std::string_view name) {
    int i = findDef(axisDefs(), name);
    if (i < 0) throw std::invalid_argument("input axis '" + std::string(name) + "' is not set up");
    return i;
}

int buttonIndex(std::string_view name) {
    int i = findDef(buttonDefs(), name);
    if (i < 0) throw std::invalid_argument("input button '" + std::string(name) + "' is not set up");
    return i;
}

// Lets a feeding function give its reason and return false in one statement; `error` may be null.
bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool finite(const Vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool isEnd(TouchPhase p) { return p == TouchPhase::Ended || p == TouchPhase::Canceled; }

// Indexed by the value of TouchPhase, in both directions, so the order here must follow the enum.
constexpr const char* kPhaseNames[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};

}  // namespace

const char* touchPhaseName(TouchPhase phase) {
    auto i = static_cast<size_t>(phase);
    return i < std::size(kPhaseNames) ? kPhaseNames[i] : "?";
}

// On failure `out` is left untouched.
bool parseTouchPhase(std::string_view name, TouchPhase& out) {
    for (size_t i = 0; i < std::size(kPhaseNames); ++i) {
        std::string_view p = kPhaseNames[i];
        // std::equal below reads as many characters from `name` as `p` has, so the lengths must
        // agree first.
        if (p.size() != name.size()) continue;
        bool same = std::equal(p.begin(), p.end(), name.begin(), [](char a, char b) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            return lower(a) == lower(b);
        });
        if (same) {
            out = static_cast<TouchPhase>(i);
            return true;
        }
    }
    return false;
}

const Vector3 InputSystem::kRestingAcceleration{0.f, 0.f, -1.f};

// The key states are sized from the key list, so any id that keys::find() returns, other than -1,
// is a valid index.
InputSystem::InputSystem(World&)
    : keys_(keys::all().size()),
      buttons_(buttonDefs().size()),
      axes_(axisDefs().size()),
      acceleration_(kRestingAcceleration) {}

InputSystem::~InputSystem() = default;

// ---- feeding ----

void InputSystem::pushKey(int index, bool down) {
    KeyState& k = keys_[static_cast<size_t>(index)];
    // Compares with the state after the queue has run, so repeats are dropped and the queue keeps
    // alternating. For a key that is up, feeding down, down, up queues just down, up.
    if (k.projected() != down) k.pending.push_back(down);
}

bool InputSystem::setKey(std::string_view name, bool down, std::string* error) {
    int i = keys::find(name);
    if (i < 0) return fail(error, "unknown key name '" + std::string(name) + "'");
    pushKey(i, down);
    return true;
}

bool InputSystem::Finger::projectedActive() const {
    // The last queued event decides. With nothing queued, a finger now reporting Ended already
    // counts as lifted, so it may begin again before the next frame.
    if (!pending.empty()) return !isEnd(pending.back().phase);
    return present && !isEnd(touch.phase);
}

// The pointer holds only until fingers_ grows or is erased from.
InputSystem::Finger* InputSystem::finger(int id) {
    for (Finger& f : fingers_) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

bool InputSystem::touch(int fingerId, Vector2 position, TouchPhase phase, std::string* error) {
    if (!finite(position)) return fail(error, "touch position of finger " + std::to_string(fingerId) + " is not a number");
    // Catches values cast from outside the enum before they are queued or used.
    if (static_cast<size_t>(phase) >= std::size(kPhaseNames)) return fail(error, "unknown touch phase");
    Finger* f = finger(fingerId);
    bool active = f && f->projectedActive();
    if (phase == TouchPhase::Began) {
        if (active) return fail(error, "finger " + std::to_string(fingerId) + " is already touching");
        if (!f) {
            int down = 0;
            // Counts fingers as the queue will leave them: with 32 touching and one of those
            // queued to end, a new finger is still accepted.
            for (const Finger& g : fingers_) down += g.projectedActive() ? 1 : 0;
            if (down >= kMaxTouches) return fail(error, "too many fingers on the screen");
            fingers_.push_back(Finger{});
            f = &fingers_.back();
            f->id = fingerId;
        }
    } else if (!active) {
        return fail(error, std::string("finger ") + std::to_string(fingerId) + " is not touching (" +
                               touchPhaseName(phase) + " without Began)");
    }
    // After the checks above, a finger's events run Began, any moves, one end, then Began again;
    // applyFingers() relies on that order.
    f->pending.push_back({position, phase});
    return true;
}

bool InputSystem::setAcceleration(const Vector3& g, std::string* error) {
    if (!finite(g)) return fail(error, "acceleration is not a number");
    // Only the newest reading fed before a frame is kept.
    pendingAcceleration_ = g;
    return true;
}

void InputSystem::backPressed() {
    // From an idle escape this queues down, up, as the first release is dropped. From a held one
    // it queues up, down, up, spread over three frames.
    int esc = keys::find("escape");
    pushKey(esc, false);  // a held escape is released first, so the press always shows
    pushKey(esc, true);
    pushKey(esc, false);
}

void InputSystem::releaseAll() {
    // pushKey() ignores keys that are already up or queued to end up, so all of them can be
    // passed. A press still waiting is kept and gets its release after it.
    for (size_t i = 0; i < keys_.size(); ++i) pushKey(static_cast<int>(i), false);
    for (Finger& f : fingers_) {
        if (!f.projectedActive()) continue;
        // Cancels at the last known position, queued moves included, so the end adds no jump of
        // its own.
        Vector2 at = f.pending.empty() ? f.touch.position : f.pending.back().position;
        f.pending.push_back({at, TouchPhase::Canceled});
    }
}

void InputSystem::setDevice(std::unique_ptr<InputDevice> device) { device_ = std::move(device); }

// ---- the frame step ----

void InputSystem::beginFrame(float unscaledDelta) {
    // Comes before the queues are applied, so what the device feeds shows in this same frame.
    if (device_) device_->poll(*this);
    // A negative, infinite or NaN delta counts as zero, which leaves the axes where they are apart
    // from the snap on reversal.
    const float dt = std::isfinite(unscaledDelta) && unscaledDelta > 0 ? unscaledDelta : 0.f;

    for (KeyState& k : keys_) {
        // Edge flags are cleared even when nothing is queued; otherwise they would stay set past
        // their frame.
        k.down = k.up = false;
        if (k.pending.empty()) continue;
        bool next = k.pending.front();
        // Takes one transition per frame, so a quick tap queued as down, up shows its press now
        // and its release in the next frame.
        k.pending.pop_front();
        k.held = next;
        (next ? k.down : k.up) = true;
    }

    const Resolved& r = resolved();
    auto anyHeld = [&](const std::vector<int>& ids) {
        for (int id : ids) {
            if (keys_[static_cast<size_t>(id)].held) return true;
        }
        return false;
    };
    for (size_t i = 0; i < buttons_.size(); ++i) {
        ButtonState& b = buttons_[i];
        bool was = b.held;
        b.held = anyHeld(r.buttonKeys[i]);
        // Edges come from the combined state of the button's keys: letting go of escape while
        // backspace is held keeps "Cancel" held and raises no up.
        b.down = b.held && !was;
        b.up = !b.held && was;
    }
    for (size_t i = 0; i < axes_.size(); ++i) {
        AxisState& a = axes_[i];
        // Opposite keys held together cancel out: 1 - 1 = 0.
        a.raw = (anyHeld(r.axisPos[i]) ? 1.f : 0.f) - (anyHeld(r.axisNeg[i]) ? 1.f : 0.f);
        // On reversal the old value is dropped before moving: at 0.6 with a target of -1 and a
        // step of 0.02 s, the axis goes to 0 and then to -0.06. With no key held it glides back
        // instead.
        if (a.raw != 0 && a.value != 0 && (a.raw > 0) != (a.value > 0)) a.value = 0;
        a.value = mathf::MoveTowards(a.value, a.raw, kAxisSpeed * dt);
    }

    applyFingers();

    // Without a new reading the previous one stays in force.
    if (pendingAcceleration_) {
        acceleration_ = *pendingAcceleration_;
        pendingAcceleration_.reset();
    }
}

void InputSystem::applyFingers() {
    for (Finger& f : fingers_) {
        // A touch that ended was reported in the previous frame; now it is gone.
        if (f.present && isEnd(f.touch.phase)) f.present = false;
        Touch& t = f.touch;
        if (!f.present) {
            if (f.pending.empty()) continue;
            // Validated on feeding: the first event of an absent finger is Began.
            TouchEvent ev = f.pending.front();
            f.pending.pop_front();
            f.present = true;
            // The remaining events wait for the next frame, so Began is reported on its own, with
            // no movement, even if the finger has already moved or lifted.
            t = Touch{f.id, ev.position, Vector2(0.f), TouchPhase::Began};
            continue;
        }
        const Vector2 start = t.position;
        bool ended = false;
        // Merges all queued moves into one step and stops after an end, leaving a following Began
        // for the next frame. Moves from x 0 to 10 and then 25 give a single delta of 25.
        while (!f.pending.empty() && f.pending.front().phase != TouchPhase::Began) {
            TouchEvent ev = f.pending.front();
            f.pending.pop_front();
            t.position = ev.position;
            if (isEnd(ev.phase)) {
                t.phase = ev.phase;
                ended = true;
                break;
            }
        }
        t.deltaPosition = t.position - start;
        // The phase follows the net movement, not the phase that was fed: a finger that moves away
        // and back between frames reads Stationary.
        if (!ended) t.phase = t.position != start ? TouchPhase::Moved : TouchPhase::Stationary;
    }
    // A finger reporting its end is still present, so it survives this until the next frame. One
    // with a Began waiting is kept as well.
    fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(),
                                  [](const Finger& f) { return !f.present && f.pending.empty(); }),
                   fingers_.end());
    touches_.clear();
    for (const Finger& f : fingers_) {
        if (f.present) touches_.push_back(f.touch);
    }
}

// ---- reading ----

int InputSystem::keyIndex(std::string_view name) const {
    // Reading throws on an unknown name, where setKey() returns false.
    int i = keys::find(name);
    if (i < 0) throw std::invalid_argument("unknown key name '" + std::string(name) + "'");
    return i;
}

bool InputSystem::key(std::string_view name) const { return keys_[static_cast<size_t>(keyIndex(name))].held; }
bool InputSystem::keyDown(std::string_view name) const { return keys_[static_cast<size_t>(keyIndex(name))].down; }
bool InputSystem::keyUp(std::string_view name) const { return keys_[static_cast<size_t>(keyIndex(name))].up; }
float InputSystem::axis(std::string_view name) const { return axes_[static_cast<size_t>(axisIndex(name))].value; }
float InputSystem::axisRaw(std::string_view name) const { return axes_[static_cast<size_t>(axisIndex(name))].raw; }
bool InputSystem::button(std::string_view name) const { return buttons_[static_cast<size_t>(buttonIndex(name))].held; }
bool InputSystem::buttonDown(std::string_view name) const {
    return buttons_[static_cast<size_t>(buttonIndex(name))].down;
}
bool InputSystem::buttonUp(std::string_view name) const { return buttons_[static_cast<size_t>(buttonIndex(name))].up; }

// The reference points into the list that the next beginFrame() rebuilds, so copy the touch to
// keep it longer.
const Touch& InputSystem::getTouch(int index) const {
    if (index < 0 || index >= touchCount()) {
        throw std::out_of_range("touch index " + std::to_string(index) + " is out of range (" +
                                std::to_string(touchCount()) + " touches)");
    }
    return touches_[static_cast<size_t>(index)];
}

std::vector<std::string> InputSystem::axisNames() {
    std::vector<std::string> out;
    for (const AxisDef& a : axisDefs()) out.emplace_back(a.name);
    return out;
}

std::vector<std::string> InputSystem::buttonNames() {
    std::vector<std::string> out;
    for (const ButtonDef& b : buttonDefs()) out.emplace_back(b.name);
    return out;
}

// ---- facade ----

InputSystem& Input::system() { return World::current().service<InputSystem>(); }
// Each call looks up the current world afresh, so the answers follow a change of world.
bool Input::GetKey(std::string_view name) { return system().key(name); }
bool Input::GetKeyDown(std::string_view name) { return system().keyDown(name); }
bool Input::GetKeyUp(std::string_view name) { return system().keyUp(name); }
float Input::GetAxis(std::string_view name) { return system().axis(name); }
float Input::GetAxisRaw(std::string_view name) { return system().axisRaw(name); }
bool Input::GetButton(std::string_view name) { return system().button(name); }
bool Input::GetButtonDown(std::string_view name) { return system().buttonDown(name); }
bool Input::GetButtonUp(std::string_view name) { return system().buttonUp(name); }
int Input::touchCount() { return system().touchCount(); }
// Returns a copy, which stays valid across frames.
Touch Input::GetTouch(int index) { return system().getTouch(index); }
Vector3 Input::acceleration() { return system().acceleration(); }

}  // namespace zel

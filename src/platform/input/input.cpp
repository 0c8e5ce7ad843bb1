/*
 * Turns queued key, touch and acceleration events into one steady state per frame. Feeding calls
 * such as setKey(), setAnalog() and touch() only check and queue; beginFrame() polls the device,
 * applies the queues to the keys, then works out buttons and axes from the keys, and last the
 * touches and acceleration. The reading calls and the Input facade return that state, which stays
 * the same until the next beginFrame(). Feeding reports bad input by returning false with a
 * message, while reading throws on an unknown name.
 */
#include "platform/input/input.h"

#include "platform/store/prefs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zel {

namespace {

// Virtual axes and buttons. The driving ones follow the bindings (bindings.h); the menus' ones
// are fixed, so a rebound key never takes a player's way out of a menu.
struct AxisDef {
    const char* name;
    Bindings::Action positive, negative;  // kActions: none
};
constexpr float kAxisSpeed = 3.f;  // units per second of unscaled time, towards and back from a target

const std::vector<AxisDef>& axisDefs() {
    static const std::vector<AxisDef> defs = {
        {"Horizontal", Bindings::SteerRight, Bindings::SteerLeft},
        {"Vertical", Bindings::Gas, Bindings::Brake},
        {"Jump", Bindings::Handbrake, Bindings::kActions},
    };
    return defs;
}

struct ButtonDef {
    const char* name;
    Bindings::Action action;        // kActions: the fixed keys below
    std::vector<const char*> keys;  // fixed
};

const std::vector<ButtonDef>& buttonDefs() {
    // A key may serve several entries: with the default bindings, space drives both "Jump" and
    // "Submit", and escape both "Pause" and "Cancel". "Jump" is also an axis, looked up in the
    // other table.
    static const std::vector<ButtonDef> defs = {
        {"Fire2", Bindings::Boost, {}},
        {"TorqShiftUp", Bindings::GearUp, {}},
        {"TorqShiftDown", Bindings::GearDown, {}},
        {"Jump", Bindings::Handbrake, {}},
        {"Pause", Bindings::Pause, {}},
        // The menus' back key: escape (a phone's back), backspace, a controller's B.
        {"Cancel", Bindings::kActions, {"escape", "backspace", "pad b"}},
        // Focus navigation and pressing the focused control.
        {"NavUp", Bindings::kActions, {"up", "pad up", "pad left stick up"}},
        {"NavDown", Bindings::kActions, {"down", "pad down", "pad left stick down"}},
        {"NavLeft", Bindings::kActions, {"left", "pad left", "pad left stick left"}},
        {"NavRight", Bindings::kActions, {"right", "pad right", "pad left stick right"}},
        {"Submit", Bindings::kActions, {"return", "space", "pad a"}},
    };
    return defs;
}

std::vector<int> keyIds(const std::vector<const char*>& names) {
    std::vector<int> out;
    // The ids index keys_ unchecked, so the fixed names in buttonDefs() must be known to
    // keys::find().
    for (const char* n : names) out.push_back(keys::find(n));
    return out;
}

template <typename Def>
int findDef(const std::vector<Def>& defs, std::string_view name) {
    for (size_t i = 0; i < defs.size(); ++i) {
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

bool fail(std::string* error, std::string why) {
    // `error` may be null when the caller wants no message. The constant false lets callers write
    // `return fail(...)`.
    if (error) *error = std::move(why);
    return false;
}

bool finite(const Vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool isEnd(TouchPhase p) { return p == TouchPhase::Ended || p == TouchPhase::Canceled; }

// In the order of the TouchPhase enumerators: touchPhaseName() indexes it by phase,
// parseTouchPhase() casts the index back, and touch() takes its length as the limit of valid
// phases.
constexpr const char* kPhaseNames[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};

}  // namespace

const char* touchPhaseName(TouchPhase phase) {
    auto i = static_cast<size_t>(phase);
    return i < std::size(kPhaseNames) ? kPhaseNames[i] : "?";
}

bool parseTouchPhase(std::string_view name, TouchPhase& out) {
    for (size_t i = 0; i < std::size(kPhaseNames); ++i) {
        std::string_view p = kPhaseNames[i];
        if (p.size() != name.size()) continue;
        bool same = std::equal(p.begin(), p.end(), name.begin(), [](char a, char b) {
            // Only A to Z are folded, independent of the locale, so "BEGAN" and "began" both give
            // Began. `out` is left alone when nothing matches.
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

// What acceleration() reports until a fed value is applied.
const Vector3 InputSystem::kRestingAcceleration{0.f, 0.f, -1.f};

InputSystem::InputSystem(World&)
    : keys_(keys::all().size()),
      buttons_(buttonDefs().size()),
      axes_(axisDefs().size()),
      acceleration_(kRestingAcceleration) {
    // bindings_ starts with the defaults and the stored slots are laid over them. The state arrays
    // above are sized from the same tables that the name lookups index.
    bindings_.load(Prefs::instance());
}

InputSystem::~InputSystem() = default;

// ---- feeding ----

void InputSystem::pushKey(int index, bool down) {
    KeyState& k = keys_[static_cast<size_t>(index)];
    // A state the key is already heading for isn't queued again, so a keyboard's auto-repeat adds
    // no events.
    if (k.projected() != down) k.pending.push_back(down);
}

bool InputSystem::setKey(std::string_view name, bool down, std::string* error) {
    int i = keys::find(name);
    if (i < 0) return fail(error, "unknown key name '" + std::string(name) + "'");
    pushKey(i, down);
    return true;
}

bool InputSystem::setAnalog(std::string_view name, float level, std::string* error) {
    const int i = keys::find(name);
    if (i < 0) return fail(error, "unknown key name '" + std::string(name) + "'");
    if (!keys::isAnalog(i)) return fail(error, "'" + std::string(name) + "' is no analogue control");
    if (!std::isfinite(level)) return fail(error, "the level of '" + std::string(name) + "' is not a number");
    // Held as a single value, not a queue: of several levels fed before a frame, the last one
    // counts.
    keys_[static_cast<size_t>(i)].pendingLevel = std::clamp(level, 0.f, 1.f);
    return true;
}

void InputSystem::beginCapture(BindDevice device) {
    captureDevice_ = device;
    // Drops a key captured earlier but never collected, so it can't pass for the answer to this
    // request.
    captured_.reset();
}

// Leaves captured_ alone: a key caught before the cancel can still be taken.
void InputSystem::cancelCapture() { captureDevice_.reset(); }

std::optional<std::string> InputSystem::takeCaptured() {
    auto out = std::move(captured_);
    // A moved-from optional still holds a value, so without the reset the same capture would be
    // handed out again.
    captured_.reset();
    return out;
}

// Changed bindings act without this call; it is needed only to keep them in the settings store.
void InputSystem::saveBindings() { bindings_.save(Prefs::instance()); }

bool InputSystem::Finger::projectedActive() const {
    // The last queued event decides, since it is the state the finger will be in once the queue is
    // applied. touch() checks new events against that, not against what the current frame shows.
    if (!pending.empty()) return !isEnd(pending.back().phase);
    return present && !isEnd(touch.phase);
}

InputSystem::Finger* InputSystem::finger(int id) {
    for (Finger& f : fingers_) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

bool InputSystem::touch(int fingerId, Vector2 position, TouchPhase phase, std::string* error) {
    if (!finite(position)) return fail(error, "touch position of finger " + std::to_string(fingerId) + " is not a number");
    if (static_cast<size_t>(phase) >= std::size(kPhaseNames)) return fail(error, "unknown touch phase");
    Finger* f = finger(fingerId);
    bool active = f && f->projectedActive();
    if (phase == TouchPhase::Began) {
        if (active) return fail(error, "finger " + std::to_string(fingerId) + " is already touching");
        if (!f) {
            int down = 0;
            // Fingers whose queue already ends in Ended or Canceled don't count, so a new finger
            // can follow a lift fed before the same frame.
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
    f->pending.push_back({position, phase});
    return true;
}

bool InputSystem::setAcceleration(const Vector3& g, std::string* error) {
    if (!finite(g)) return fail(error, "acceleration is not a number");
    pendingAcceleration_ = g;
    return true;
}

void InputSystem::backPressed() {
    int esc = keys::find("escape");
    // beginFrame() takes one event per frame. If escape was held, this gives a release, a press
    // and a release over three frames; otherwise the first push is dropped and two frames are
    // enough.
    pushKey(esc, false);  // a held escape is released first, so the press always shows
    pushKey(esc, true);
    pushKey(esc, false);
}

void InputSystem::releaseAll() {
    for (size_t i = 0; i < keys_.size(); ++i) {
        pushKey(static_cast<int>(i), false);
        // A trigger pulled too lightly to count as held gets no release event, so its level has to
        // be zeroed separately.
        if (keys::isAnalog(static_cast<int>(i))) keys_[i].pendingLevel = 0.f;
    }
    for (Finger& f : fingers_) {
        if (!f.projectedActive()) continue;
        // The cancel is placed at the finger's last known position, so it adds no movement of its
        // own.
        Vector2 at = f.pending.empty() ? f.touch.position : f.pending.back().position;
        f.pending.push_back({at, TouchPhase::Canceled});
    }
}

// Takes ownership and destroys the device set before. With null, no polling takes place and only
// directly fed events count.
void InputSystem::setDevice(std::unique_ptr<InputDevice> device) { device_ = std::move(device); }

// ---- the frame step ----

void InputSystem::beginFrame(float unscaledDelta) {
    // Polled first, so what the device feeds now can act in this same frame.
    if (device_) device_->poll(*this);
    // A negative, infinite or NaN delta counts as 0: keys and touches still advance, while axes
    // gliding towards a target stand still.
    const float dt = std::isfinite(unscaledDelta) && unscaledDelta > 0 ? unscaledDelta : 0.f;

    for (size_t id = 0; id < keys_.size(); ++id) {
        KeyState& k = keys_[id];
        k.down = k.up = false;
        const bool was = k.held;
        if (!k.pending.empty()) {
            // A press or release fed as such (a keyboard, a scenario): the level follows it.
            k.held = k.pending.front();
            // Only one event is taken per frame. A press and release fed together thus show as
            // down in one frame and up in the next, instead of cancelling out unseen.
            k.pending.pop_front();
            k.level = k.held ? 1.f : 0.f;
            // A level fed alongside an event is dropped, so it can't override the event one frame
            // later.
            k.pendingLevel.reset();
        } else if (k.pendingLevel) {
            // An analogue control presses past kAnalogPress and lets go below kAnalogRelease.
            k.level = *k.pendingLevel;
            k.pendingLevel.reset();
            // The inner k.held is still last frame's state. A level between the two thresholds
            // leaves the key as it was, so a trigger trembling there doesn't press again and
            // again.
            k.held = k.level >= (k.held ? kAnalogRelease : kAnalogPress);
        }
        if (k.swallowed) {
            // Taken for a binding: nothing of it acts until it is let go.
            if (!k.held) k.swallowed = false;
            k.held = false;
            continue;
        }
        // Only a fresh press on the wanted kind of device is captured; a key already held when the
        // capture began is passed over. If two keys go down in the same frame, the one with the
        // lower id is taken.
        if (k.held && !was && captureDevice_ && keys::isPad(static_cast<int>(id)) == (*captureDevice_ == BindDevice::Controller)) {
            captured_ = keys::all()[id];
            captureDevice_.reset();
            k.swallowed = true;
            // Cleared before the buttons are worked out below, so the captured press triggers no
            // button or keyDown() in this frame.
            k.held = false;
            continue;
        }
        if (k.held != was) (k.held ? k.down : k.up) = true;
    }

    // The bindings' key lists, read again after every change of the bindings.
    if (resolvedVersion_ != bindings_.version() || buttonKeys_.empty()) {
        resolvedVersion_ = bindings_.version();
        // Rebuilt in the order of buttonDefs(), so that buttonKeys_[i] belongs to buttons_[i]. The
        // test for an empty list covers the first frame, whatever version was noted before it.
        buttonKeys_.clear();
        for (const ButtonDef& d : buttonDefs())
            buttonKeys_.push_back(d.action == Bindings::kActions ? keyIds(d.keys) : bindings_.keyIds(d.action));
    }
    auto anyHeld = [&](const std::vector<int>& ids) {
        for (int id : ids) {
            if (keys_[static_cast<size_t>(id)].held) return true;
        }
        return false;
    };
    for (size_t i = 0; i < buttons_.size(); ++i) {
        ButtonState& b = buttons_[i];
        bool was = b.held;
        // The edges come from the button's own state, not from its keys. With left shift held,
        // pressing pad x gives no second down for "Fire2", and up comes only when both are let go.
        b.held = anyHeld(buttonKeys_[i]);
        b.down = b.held && !was;
        b.up = !b.held && was;
    }
    // An axis adds up the levels pushing it each way. Keys move it at kAxisSpeed; while an
    // analogue control is deflected, it follows that control's level at once (a stick steers in
    // proportion).
    static const std::vector<int> kNone;
    const std::vector<AxisDef>& defs = axisDefs();
    for (size_t i = 0; i < axes_.size(); ++i) {
        AxisState& a = axes_[i];
        bool analog = false;
        auto push = [&](Bindings::Action act) {
            float sum = 0.f;
            for (int id : act == Bindings::kActions ? kNone : bindings_.keyIds(act)) {
                const KeyState& k = keys_[static_cast<size_t>(id)];
                // A capture clears held but not the level, so without this test a captured trigger
                // would still push its axis.
                if (k.swallowed) continue;
                const float level = keys::isAnalog(id) ? k.level : (k.held ? 1.f : 0.f);
                sum += level;
                analog = analog || (keys::isAnalog(id) && level > 0.f);
            }
            return sum;
        };
        // Both directions are summed before clamping. "w" and "up" together give 2, cut to 1; the
        // right trigger at 0.4 against a held "s" gives 0.4 - 1 = -0.6.
        a.raw = std::clamp(push(defs[i].positive) - push(defs[i].negative), -1.f, 1.f);
        // Reversing starts from rest. At 0.8 with raw now -1, the value drops to 0 and, with keys
        // and a dt of 0.02, reaches -0.06 in this frame instead of 0.74.
        if (a.raw != 0 && a.value != 0 && (a.raw > 0) != (a.value > 0)) a.value = 0;
        // A control let go returns its axis to rest with it.
        const bool follow = analog || (a.followsControl && a.raw == 0.f);
        // With keys, a step is 3 * dt: 0.06 at a dt of 0.02, so full deflection takes about a
        // third of a second.
        a.value = follow ? a.raw : mathf::MoveTowards(a.value, a.raw, kAxisSpeed * dt);
        // Set after its use above, where it still tells whether an analogue control drove the axis
        // last frame. That is why a released stick drops to 0 at once while a released key glides
        // back.
        a.followsControl = analog;
    }

    applyFingers();

    // Without a newly fed value the last one stays in force.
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
            // Began gets a frame of its own; events queued behind it wait. A tap fed at once
            // therefore shows Began, then Ended in the next frame, and is gone in the one after.
            t = Touch{f.id, ev.position, Vector2(0.f), TouchPhase::Began};
            continue;
        }
        const Vector2 start = t.position;
        bool ended = false;
        // Stops at the next Began, so a finger that lifts and lands again before one frame is
        // reported as ended first and starts anew in the following frame.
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
        // All moves of the frame merge into one delta. From (10, 10), moves to (14, 10) and (20,
        // 10) give (10, 0).
        t.deltaPosition = t.position - start;
        // Judged by position, not by the phases fed: a Moved event that leaves the finger where it
        // was reads as Stationary.
        if (!ended) t.phase = t.position != start ? TouchPhase::Moved : TouchPhase::Stationary;
    }
    fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(),
                                  [](const Finger& f) { return !f.present && f.pending.empty(); }),
                   fingers_.end());
    // Rebuilt each frame in the order of fingers_. When an earlier finger leaves, the later ones
    // move down an index, so a finger has to be followed by its id.
    touches_.clear();
    for (const Finger& f : fingers_) {
        if (f.present) touches_.push_back(f.touch);
    }
}

// ---- reading ----

int InputSystem::keyIndex(std::string_view name) const {
    int i = keys::find(name);
    // An unknown name throws instead of reading as not pressed, so a misspelt key shows up at its
    // first use.
    if (i < 0) throw std::invalid_argument("unknown key name '" + std::string(name) + "'");
    return i;
}

bool InputSystem::key(std::string_view name) const { return keys_[static_cast<size_t>(keyIndex(name))].held; }
bool InputSystem::keyDown(std::string_view name) const { return keys_[static_cast<size_t>(keyIndex(name))].down; }
bool InputSystem::keyUp(std::string_view name) const { return keys_[static_cast<size_t>(keyIndex(name))].up; }
float InputSystem::level(std::string_view name) const {
    const KeyState& k = keys_[static_cast<size_t>(keyIndex(name))];
    // Keys without a level of their own read as exactly 0 or 1.
    return k.swallowed ? 0.f : keys::isAnalog(keyIndex(name)) ? k.level : (k.held ? 1.f : 0.f);
}
// The smoothed value, which glides when keys drive the axis; axisRaw() gives the target it is
// heading for.
float InputSystem::axis(std::string_view name) const { return axes_[static_cast<size_t>(axisIndex(name))].value; }
float InputSystem::axisRaw(std::string_view name) const { return axes_[static_cast<size_t>(axisIndex(name))].raw; }
bool InputSystem::button(std::string_view name) const { return buttons_[static_cast<size_t>(buttonIndex(name))].held; }
bool InputSystem::buttonDown(std::string_view name) const {
    return buttons_[static_cast<size_t>(buttonIndex(name))].down;
}
bool InputSystem::buttonUp(std::string_view name) const { return buttons_[static_cast<size_t>(buttonIndex(name))].up; }

const Touch& InputSystem::getTouch(int index) const {
    if (index < 0 || index >= touchCount()) {
        throw std::out_of_range("touch index " + std::to_string(index) + " is out of range (" +
                                std::to_string(touchCount()) + " touches)");
    }
    // The reference points into touches_, which the next beginFrame() rebuilds, so it must not be
    // kept across frames. Input::GetTouch() returns a copy instead.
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
// These static calls look up the service of the current world on every call, so they follow a
// change of World::current().
bool Input::GetKey(std::string_view name) { return system().key(name); }
bool Input::GetKeyDown(std::string_view name) { return system().keyDown(name); }
bool Input::GetKeyUp(std::string_view name) { return system().keyUp(name); }
float Input::GetAxis(std::string_view name) { return system().axis(name); }
float Input::GetAxisRaw(std::string_view name) { return system().axisRaw(name); }
bool Input::GetButton(std::string_view name) { return system().button(name); }
bool Input::GetButtonDown(std::string_view name) { return system().buttonDown(name); }
bool Input::GetButtonUp(std::string_view name) { return system().buttonUp(name); }
int Input::touchCount() { return system().touchCount(); }
Touch Input::GetTouch(int index) { return system().getTouch(index); }
Vector3 Input::acceleration() { return system().acceleration(); }

}  // namespace zel

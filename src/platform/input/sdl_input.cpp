/*
 * Turns SDL events into the feeds that InputSystem takes. Each event goes through handleEvent() to
 * a handler, which updates what is held, touching or tilted and queues a feed only when something
 * the model should hear of has changed. The feeds wait in arrival order until poll() replays them
 * into the model and empties the queue. Keys and analogue levels are tracked per source, so that
 * two controllers, or a controller and its removal, cannot release what another still holds.
 * Losing focus, going to the background or an overflowing queue clears all that state at once and
 * queues a single release of everything.
 */
#include "platform/input/sdl_input.h"

#include "platform/core/screen.h"
#include "platform/log/log.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zel {

namespace {

// Holder ids: the kind in the top byte, then the device and the control.
constexpr uint64_t kKeyboard = 1ull << 56;
constexpr uint64_t kController = 2ull << 56;

// The instance id takes bits 16 to 47 and the control the low 16: controller 3 with control 0x100
// gives 0x0200000000030100.
uint64_t controllerHolder(SDL_JoystickID id, uint32_t control) {
    return kController | (static_cast<uint64_t>(static_cast<uint32_t>(id)) << 16) | (control & 0xffffu);
}
// Compares the kind and the id but not the control, so one test finds everything a controller
// holds. Without the kind, a keyboard holder could pass for controller 0.
bool heldByController(uint64_t holder, SDL_JoystickID id) {
    return (holder >> 56) == (kController >> 56) &&
           ((holder >> 16) & 0xffffffffu) == static_cast<uint32_t>(id);
}

// Added to SDL's button number to form the control part of a holder id: button 0 becomes 0x100.
constexpr uint32_t kButtonBase = 0x100;

// A null name gives an empty string. The cast to unsigned char is needed because std::tolower is
// undefined for negative char values.
std::string lower(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Bits of the tilt-emulation keys.
enum TiltKey { TiltLeft = 1, TiltRight = 2, TiltAway = 4, TiltTowards = 8 };
// Returns 0 for any other key, which lets keyboard() test and use the bit in one step.
int tiltBit(const std::string& name) {
    if (name == "j") return TiltLeft;
    if (name == "k") return TiltRight;
    if (name == "u") return TiltAway;
    if (name == "n") return TiltTowards;
    return 0;
}

// Null means that the button has no key in the model. Back and Guide do not get here:
// controllerButton() turns them into the back key first.
const char* buttonKey(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return "pad a";
        case SDL_CONTROLLER_BUTTON_B: return "pad b";
        case SDL_CONTROLLER_BUTTON_X: return "pad x";
        case SDL_CONTROLLER_BUTTON_Y: return "pad y";
        case SDL_CONTROLLER_BUTTON_START: return "pad start";
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "pad left stick click";
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "pad right stick click";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "pad left shoulder";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "pad right shoulder";
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return "pad up";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "pad down";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "pad left";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "pad right";
        default: return nullptr;
    }
}

// The deflection (0..1) past a dead zone, stretched back over the whole range.
float past(float v, float deadZone) { return std::clamp((v - deadZone) / (1.f - deadZone), 0.f, 1.f); }

// The keyboard key's name as the player's layout prints it (needs the video subsystem, which
// reads the layout), or empty.
std::string layoutLabel(std::string_view name) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return {};
    // SDL matches scancode names without regard to case, so the model's "left shift" finds "Left
    // Shift".
    const SDL_Scancode sc = SDL_GetScancodeFromName(std::string(name).c_str());
    if (sc == SDL_SCANCODE_UNKNOWN) return {};
    const char* label = SDL_GetKeyName(SDL_GetKeyFromScancode(sc));
    // Copied because SDL may reuse the storage behind the name. An empty result makes
    // keys::label() fall back to the US name.
    return label ? std::string(label) : std::string();
}

// Sint16 reaches -32768, which divides to slightly less than -1; the clamp brings it back into
// range.
float axisValue(Sint16 v) { return std::clamp(static_cast<float>(v) / 32767.f, -1.f, 1.f); }

}  // namespace

SdlInputDevice::SdlInputDevice() : SdlInputDevice(Options{}) {}

// The labeller is set before the early returns, so key labels follow the layout even with no
// controllers or sensors. subsystems_ stays false on those returns, which keeps controllerAdded()
// from opening anything and the destructor from quitting what was not started.
SdlInputDevice::SdlInputDevice(Options options) : options_(options) {
    keys::setLabeller(layoutLabel);
    if (!options_.openDevices) return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        log::warn("game controllers and sensors are unavailable: {}", SDL_GetError());
        return;
    }
    subsystems_ = true;
    // Opens what is already plugged in. An added event for the same controller is ignored later,
    // as its instance id is already in controllers_.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) controllerAdded(i);
    openSensors();
}

// Controllers and sensors are closed before their subsystems are quit, since the handles belong to
// those subsystems.
SdlInputDevice::~SdlInputDevice() {
    keys::setLabeller({});
    for (auto& [id, c] : controllers_) {
        if (c) SDL_GameControllerClose(c);
    }
    for (SDL_Sensor* s : sensors_) SDL_SensorClose(s);
    if (subsystems_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
}

void SdlInputDevice::openSensors() {
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
        if (SDL_Sensor* s = SDL_SensorOpen(i)) sensors_.push_back(s);
    }
}

// Negative sizes become 0, and a 0 in either direction makes viewSize() use the Screen's size
// instead.
void SdlInputDevice::setViewSize(int width, int height) {
    viewWidth_ = std::max(width, 0);
    viewHeight_ = std::max(height, 0);
}

// Drains SDL's whole event queue. The count includes events that handleEvent() ignores.
int SdlInputDevice::pumpEvents() {
    int n = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        handleEvent(e);
        ++n;
    }
    return n;
}

// ---- queueing ----

void SdlInputDevice::queue(Feed feed) {
    // Only the very last feed is merged into, so the order against other feeds is kept. Two moves
    // of finger 0 in a row leave one move to the newer position; with a key press between them
    // both stay.
    if (feed.kind == Feed::Touch && feed.phase == TouchPhase::Moved && !pending_.empty()) {
        Feed& last = pending_.back();
        if (last.kind == Feed::Touch && last.phase == TouchPhase::Moved && last.finger == feed.finger) {
            last.position = feed.position;
            return;
        }
    }
    if (feed.kind == Feed::Accel && !pending_.empty() && pending_.back().kind == Feed::Accel) {
        pending_.back().acceleration = feed.acceleration;
        return;
    }
    // The model counts only the last level fed before a frame, so replacing the level of the same
    // control loses nothing.
    if (feed.kind == Feed::Analog && !pending_.empty() && pending_.back().kind == Feed::Analog && pending_.back().key == feed.key) {
        pending_.back().level = feed.level;
        return;
    }
    if (pending_.size() >= kMaxPending) {
        // Moves and readings can go: a later one supersedes them. Presses and releases cannot.
        auto droppable = std::find_if(pending_.begin(), pending_.end(), [](const Feed& f) {
            // The search runs from the front, so the oldest superseded reading goes first.
            return f.kind == Feed::Accel || f.kind == Feed::Analog || (f.kind == Feed::Touch && f.phase == TouchPhase::Moved);
        });
        if (droppable != pending_.end()) {
            pending_.erase(droppable);
        } else {
            // Warns once per overflow: the flag stays set until the next poll().
            if (!overflow_) log::warn("input events are not being polled; every key and touch is released");
            overflow_ = true;
            // With nothing left to drop, a lost release could leave a key stuck, so the queue is
            // replaced by one ReleaseAll. The feed that was being added is discarded too.
            releaseEverything(true);
            return;
        }
    }
    pending_.push_back(std::move(feed));
}

// A key is down while at least one holder has it, and only the first press and the last release
// are queued. If two controllers hold "pad a", letting go of one queues nothing; letting go of the
// other queues the release. Keys the model does not know are ignored.
void SdlInputDevice::hold(const std::string& key, Holder who, bool down) {
    if (!keys::known(key)) return;
    auto& holders = held_[key];
    const bool was = !holders.empty();
    if (down) holders.insert(who);
    else holders.erase(who);
    // Read before the erase below, which destroys the set that `holders` refers to.
    const bool now = !holders.empty();
    if (holders.empty()) held_.erase(key);
    if (was != now) {
        Feed f{Feed::Key};
        f.key = key;
        f.down = now;
        queue(std::move(f));
    }
}

// Forgets everything held without queuing single releases; one ReleaseAll stands for them. A key
// or finger let go afterwards finds no entry and is ignored. With dropPending false, the feeds
// already queued are still replayed before the release.
void SdlInputDevice::releaseEverything(bool dropPending) {
    if (dropPending) pending_.clear();
    held_.clear();
    keyboardKeys_.clear();
    mouseDown_ = false;
    touches_.clear();
    analogLevels_.clear();
    tiltKeys_ = 0;
    tiltSticks_.clear();
    // Pushed directly and not through queue(), whose size check could start another overflow.
    pending_.push_back(Feed{Feed::ReleaseAll});
    // Runs after the tilt state is cleared, so an emulated tilt goes back to rest as well.
    emulatedTilt();
}

// Order matters here: a touch has to begin before it moves or ends, and presses made after a
// ReleaseAll must survive it. A feed the model refuses is skipped.
void SdlInputDevice::poll(InputSystem& input) {
    for (const Feed& f : pending_) {
        switch (f.kind) {
            case Feed::Key: input.setKey(f.key, f.down); break;
            case Feed::Analog: input.setAnalog(f.key, f.level); break;
            case Feed::Touch: input.touch(f.finger, f.position, f.phase); break;
            case Feed::Accel: input.setAcceleration(f.acceleration); break;
            case Feed::Back: input.backPressed(); break;
            case Feed::ReleaseAll: input.releaseAll(); break;
        }
    }
    pending_.clear();
    overflow_ = false;
}

// ---- events ----

void SdlInputDevice::handleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: keyboard(e.key); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: mouseButton(e.button); break;
        case SDL_MOUSEMOTION: mouseMotion(e.motion); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: finger(e.tfinger); break;
        case SDL_SENSORUPDATE: sensor(e.sensor); break;
        case SDL_CONTROLLERAXISMOTION: controllerAxis(e.caxis); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: controllerButton(e.cbutton); break;
        // For an added controller `which` is a device index; for a removed one it is the instance
        // id. The two handlers therefore take different numbers.
        case SDL_CONTROLLERDEVICEADDED: controllerAdded(e.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: controllerRemoved(e.cdevice.which); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                // The releases of keys held now may go to another window, so they are let go here
                // instead of waiting for events that may not come.
                releaseEverything(false);
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND: releaseEverything(false); break;
        default: break;
    }
}

void SdlInputDevice::keyboard(const SDL_KeyboardEvent& e) {
    const SDL_Scancode sc = e.keysym.scancode;
    const Holder who = kKeyboard | static_cast<uint32_t>(sc);
    if (e.type == SDL_KEYDOWN) {
        // Auto-repeat is not a new press.
        if (e.repeat) return;
        if (e.keysym.sym == SDLK_AC_BACK || sc == SDL_SCANCODE_AC_BACK) {
            // Not recorded in keyboardKeys_, so its key-up is ignored below; backPressed()
            // supplies the release itself.
            queue(Feed{Feed::Back});
            return;
        }
        if (keyboardKeys_.count(sc)) return;  // already down
        // By position: the key where a US layout has W is "w" whatever this layout prints on it.
        std::string name = lower(SDL_GetScancodeName(sc));
        if (name.empty()) return;
        // The name is kept so that the release lets go of exactly the key that was pressed.
        keyboardKeys_[sc] = name;
        hold(name, who, true);
        // A tilt key also acts as an ordinary key: "j" is pressed and tilts left.
        if (int bit = tiltBit(name)) {
            tiltKeys_ |= bit;
            emulatedTilt();
        }
    } else {
        auto it = keyboardKeys_.find(sc);
        // No recorded press, for instance because a focus loss already released the key.
        if (it == keyboardKeys_.end()) return;
        const std::string name = it->second;
        keyboardKeys_.erase(it);
        hold(name, who, false);
        if (int bit = tiltBit(name)) {
            tiltKeys_ &= ~bit;
            emulatedTilt();
        }
    }
}

// The window id is not used: the size set by setViewSize() wins when both sides are positive, for
// whichever window the event came from.
Vector2 SdlInputDevice::viewSize(uint32_t) const {
    if (viewWidth_ > 0 && viewHeight_ > 0) return {static_cast<float>(viewWidth_), static_cast<float>(viewHeight_)};
    return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

// SDL gives fingers as 0..1 from the top left. In an 800 by 600 view, (0.25, 0.25) becomes (200,
// 450).
Vector2 SdlInputDevice::toPixels(uint32_t windowId, float nx, float ny) const {
    const Vector2 size = viewSize(windowId);
    nx = std::clamp(nx, 0.f, 1.f);
    ny = std::clamp(ny, 0.f, 1.f);
    return {nx * size.x, (1.f - ny) * size.y};
}

Vector2 SdlInputDevice::mousePixels(uint32_t windowId, int x, int y) const {
    const Vector2 size = viewSize(windowId);
    // Mouse coordinates are the window's (which may differ from pixels on high-density
    // screens); with no window, they are taken as pixels of the view.
    float w = size.x, h = size.y;
    if (SDL_Window* win = windowId ? SDL_GetWindowFromID(windowId) : nullptr) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(win, &ww, &wh);
        if (ww > 0 && wh > 0) {
            w = static_cast<float>(ww);
            h = static_cast<float>(wh);
        }
    }
    // Clamping keeps a drag that leaves the window at its edge, and the divisor of at least 1
    // avoids dividing by zero. With a 400 by 300 window on an 800 by 600 view, (100, 50) becomes
    // (200, 500).
    const float px = std::clamp(static_cast<float>(x), 0.f, w) * (size.x / std::max(w, 1.f));
    const float py = std::clamp(static_cast<float>(y), 0.f, h) * (size.y / std::max(h, 1.f));
    return {px, size.y - py};
}

// The lowest number in use by neither the mouse nor a touch: with touches on 0 and 2 it returns 1.
// The loop ends because only finitely many numbers are taken.
int SdlInputDevice::freeFinger() const {
    for (int id = 0;; ++id) {
        bool used = mouseDown_ && mouseFinger_ == id;
        for (const auto& [sdl, mine] : touches_) used = used || mine == id;
        if (!used) return id;
    }
}

void SdlInputDevice::mouseButton(const SDL_MouseButtonEvent& e) {
    // SDL can also report a touch as a mouse event; taking both would make two fingers out of one.
    if (e.which == SDL_TOUCH_MOUSEID || e.button != SDL_BUTTON_LEFT) return;
    Feed f{Feed::Touch};
    f.position = mousePixels(e.windowID, e.x, e.y);
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        if (mouseDown_ || static_cast<int>(touches_.size()) >= InputSystem::kMaxTouches) return;
        // Chosen before mouseDown_ is set, or the number of the previous drag would count as
        // taken.
        mouseFinger_ = freeFinger();
        mouseDown_ = true;
        f.phase = TouchPhase::Began;
    } else {
        if (!mouseDown_) return;
        mouseDown_ = false;
        f.phase = TouchPhase::Ended;
    }
    // mouseFinger_ keeps its value after the button is let go, so Ended carries the same number as
    // Began.
    f.finger = mouseFinger_;
    queue(std::move(f));
}

void SdlInputDevice::mouseMotion(const SDL_MouseMotionEvent& e) {
    // Movement with no button down is dropped, as the model accepts Moved only for a finger that
    // is touching.
    if (e.which == SDL_TOUCH_MOUSEID || !mouseDown_) return;
    Feed f{Feed::Touch};
    f.finger = mouseFinger_;
    f.position = mousePixels(e.windowID, e.x, e.y);
    f.phase = TouchPhase::Moved;
    queue(std::move(f));
}

void SdlInputDevice::finger(const SDL_TouchFingerEvent& e) {
    // The reverse of the check in mouseButton(): touches that SDL makes from the mouse are left to
    // the mouse handlers.
    if (e.touchId == SDL_MOUSE_TOUCHID) return;
    // std::clamp lets NaN through, so toPixels() could not repair such a position.
    if (!std::isfinite(e.x) || !std::isfinite(e.y)) return;
    Feed f{Feed::Touch};
    f.position = toPixels(e.windowID, e.x, e.y);
    auto it = touches_.find(e.fingerId);
    if (e.type == SDL_FINGERDOWN) {
        if (it != touches_.end()) return;
        // The mouse drag takes one of the model's touches, so it counts towards the limit.
        const int down = static_cast<int>(touches_.size()) + (mouseDown_ ? 1 : 0);
        if (down >= InputSystem::kMaxTouches) return;  // the model refuses more; so do we
        f.finger = freeFinger();
        // SDL's finger ids can be any 64-bit number; the map ties each to a small id for as long
        // as the finger is down.
        touches_[e.fingerId] = f.finger;
        f.phase = TouchPhase::Began;
    } else {
        if (it == touches_.end()) return;  // began before a focus loss, or was refused
        f.finger = it->second;
        if (e.type == SDL_FINGERUP) {
            f.phase = TouchPhase::Ended;
            touches_.erase(it);
        } else {
            f.phase = TouchPhase::Moved;
        }
    }
    queue(std::move(f));
}

// A device lying face up reads about (0, 0, 9.81) in SDL and becomes (0, 0, -1), the model's
// resting value.
Vector3 SdlInputDevice::accelerationFromSensor(const float data[3], SDL_DisplayOrientation orientation) {
    // SDL reads the reaction to gravity (+z face up); the model reads gravity itself, in g.
    const float x = -data[0] / SDL_STANDARD_GRAVITY;
    const float y = -data[1] / SDL_STANDARD_GRAVITY;
    const float z = -data[2] / SDL_STANDARD_GRAVITY;
    // Turns the device's axes to match the picture on the screen. Held in landscape with its right
    // side up, the device gives x = -1, which becomes (0, -1, 0): gravity towards the bottom of
    // the picture. Portrait and unknown orientations are left as they are.
    switch (orientation) {
        case SDL_ORIENTATION_LANDSCAPE: return {-y, x, z};          // the device's right side up
        case SDL_ORIENTATION_LANDSCAPE_FLIPPED: return {y, -x, z};  // its left side up
        case SDL_ORIENTATION_PORTRAIT_FLIPPED: return {-x, -y, z};
        default: return {x, y, z};
    }
}

void SdlInputDevice::sensor(const SDL_SensorEvent& e) {
    // Only accelerometers are opened; an event from a sensor not opened here (pushed by hand)
    // is taken as one too.
    if (SDL_Sensor* s = SDL_SensorFromInstanceID(e.which)) {
        if (SDL_SensorGetType(s) != SDL_SENSOR_ACCEL) return;
    }
    if (!std::isfinite(e.data[0]) || !std::isfinite(e.data[1]) || !std::isfinite(e.data[2])) return;
    const SDL_DisplayOrientation o =
        SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetDisplayOrientation(0) : SDL_ORIENTATION_UNKNOWN;
    // From here on emulatedTilt() returns at once, so keys and sticks do not fight the real
    // readings.
    sensorActive_ = true;
    Feed f{Feed::Accel};
    f.acceleration = accelerationFromSensor(e.data, o);
    queue(std::move(f));
}

// Rebuilds the tilt from all held keys and sticks each time instead of adjusting the last one, so
// opposite keys cancel out and nothing drifts.
void SdlInputDevice::emulatedTilt() {
    if (sensorActive_) return;
    Vector2 t(0.f);
    if (tiltKeys_ & TiltLeft) t.x -= kEmulatedTilt;
    if (tiltKeys_ & TiltRight) t.x += kEmulatedTilt;
    if (tiltKeys_ & TiltAway) t.y += kEmulatedTilt;
    if (tiltKeys_ & TiltTowards) t.y -= kEmulatedTilt;
    constexpr float kDeadZone = 0.15f;
    for (const auto& [id, stick] : tiltSticks_) {
        // This dead zone is a plain cut-off, unlike past(): a stick at 0.2 counts as 0.2, not as a
        // value stretched from 0.
        if (std::abs(stick.x) >= kDeadZone) t.x += stick.x * kEmulatedTilt;
        if (std::abs(stick.y) >= kDeadZone) t.y += stick.y * kEmulatedTilt;
    }
    t.x = std::clamp(t.x, -1.f, 1.f);
    t.y = std::clamp(t.y, -1.f, 1.f);
    // An unchanged tilt queues nothing, which spares the queue while a stick jitters inside its
    // dead zone.
    if (t == lastTilt_) return;
    lastTilt_ = t;
    Feed f{Feed::Accel};
    // z completes the vector to a length of 1 g: a tilt of (0.6, 0) gives z = -0.8. When x and y
    // alone exceed that length, std::max keeps the root from going negative and z is 0.
    f.acceleration = Vector3(t.x, t.y, -std::sqrt(std::max(0.f, 1.f - t.x * t.x - t.y * t.y)));
    queue(std::move(f));
}

// The model hears the highest level among the controllers. With one trigger at 0.4 and another at
// 0.7 it reads 0.7, and letting go of the second queues 0.4, not 0.
void SdlInputDevice::analog(const std::string& key, SDL_JoystickID pad, float level) {
    auto& levels = analogLevels_[key];
    float before = 0.f;
    for (const auto& [id, l] : levels) before = std::max(before, l);
    if (level > 0.f) levels[pad] = level;
    else levels.erase(pad);
    float now = 0.f;
    for (const auto& [id, l] : levels) now = std::max(now, l);
    if (levels.empty()) analogLevels_.erase(key);
    // Also covers a stick resting in its dead zone, whose level stays 0.
    if (now == before) return;
    Feed f{Feed::Analog};
    f.key = key;
    f.level = now;
    queue(std::move(f));
}

void SdlInputDevice::controllerAxis(const SDL_ControllerAxisEvent& e) {
    const float v = axisValue(e.value);
    switch (e.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            // One axis feeds two controls, and the side the stick is not on gets 0. Both calls are
            // needed: a stick flicked from left to right in one event must also let go of "left".
            analog("pad left stick left", e.which, past(-v, kStickDeadZone));
            analog("pad left stick right", e.which, past(v, kStickDeadZone));
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:  // SDL's y grows downwards
            analog("pad left stick up", e.which, past(-v, kStickDeadZone));
            analog("pad left stick down", e.which, past(v, kStickDeadZone));
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: analog("pad right trigger", e.which, past(v, kTriggerDeadZone)); break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: analog("pad left trigger", e.which, past(v, kTriggerDeadZone)); break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
        case SDL_CONTROLLER_AXIS_RIGHTY: {
            // An event carries one axis, so the other keeps its last value here.
            Vector2& s = tiltSticks_[e.which];
            // Stick up (negative SDL y) tips the top edge away: +y.
            if (e.axis == SDL_CONTROLLER_AXIS_RIGHTX) s.x = v;
            else s.y = -v;
            emulatedTilt();
            break;
        }
        default: break;
    }
}

void SdlInputDevice::controllerButton(const SDL_ControllerButtonEvent& e) {
    const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
    if (e.button == SDL_CONTROLLER_BUTTON_BACK || e.button == SDL_CONTROLLER_BUTTON_GUIDE) {
        // Only the press counts, as backPressed() brings its own release.
        if (down) queue(Feed{Feed::Back});
        return;
    }
    if (const char* key = buttonKey(e.button)) hold(key, controllerHolder(e.which, kButtonBase + e.button), down);
}

void SdlInputDevice::controllerAdded(int deviceIndex) {
    // Joysticks that SDL has no controller mapping for are ignored.
    if (!subsystems_ || !SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A negative id means that SDL could not identify the device; a known one is already open.
    if (id < 0 || controllers_.count(id)) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) {
        log::warn("game controller {} could not be opened: {}", deviceIndex, SDL_GetError());
        return;
    }
    controllers_[id] = c;
    log::info("game controller '{}' attached", SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?");
}

void SdlInputDevice::controllerRemoved(SDL_JoystickID id) {
    // Whatever it held is let go.
    std::vector<std::pair<std::string, Holder>> drop;
    // Collected first and released afterwards, because hold() can erase entries of held_ and would
    // break this loop.
    for (const auto& [key, holders] : held_) {
        for (Holder h : holders) {
            if (heldByController(h, id)) drop.emplace_back(key, h);
        }
    }
    for (const auto& [key, h] : drop) hold(key, h, false);
    std::vector<std::string> analogHeld;
    for (const auto& [key, levels] : analogLevels_) {
        if (levels.count(id)) analogHeld.push_back(key);
    }
    // A level of 0 removes only this controller's share, so another one still pressing the control
    // keeps it up. The keys are gathered beforehand because analog() may erase from analogLevels_.
    for (const std::string& key : analogHeld) analog(key, id, 0.f);
    // The tilt is worked out again only if this controller's right stick had contributed to it.
    if (tiltSticks_.erase(id)) emulatedTilt();
    auto it = controllers_.find(id);
    if (it != controllers_.end()) {
        if (it->second) SDL_GameControllerClose(it->second);
        controllers_.erase(it);
    }
}

}  // namespace zel

#pragma once
// The input model: keys, virtual axes and buttons, touches and the accelerometer, with no device
// behind it. Feeds (the scenario player now, an InputDevice later) queue up between frames; the
// frame loop calls InputSystem::beginFrame() at step 1 of every frame, which applies them, so that
// everything read during a frame sees one consistent state and edge flags last exactly one frame.
//
// A change is never lost: a key pressed and released between two frames reads "down" in one
// frame and "up" in the next; a touch that begins and ends between two frames reads Began, then
// Ended. Each key and each finger takes at most one press/release (or begin/end) per frame.
#include "platform/core/world.h"
#include "platform/input/bindings.h"
#include "platform/input/keys.h"
#include "platform/math/math.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// "Began", "Moved", …; parsing takes any letter case.
const char* touchPhaseName(TouchPhase phase);
bool parseTouchPhase(std::string_view name, TouchPhase& out);

// One finger on the screen, as read in the current frame. Positions are screen pixels with the
// origin at the bottom left, y up; deltaPosition is the move since the previous frame.
struct Touch {
    int fingerId = 0;
    Vector2 position{0.f};
    Vector2 deltaPosition{0.f};
    TouchPhase phase = TouchPhase::Began;
};

class InputSystem;

// What a real device (keyboard, touch screen, mouse, sensors) implements. poll() is called at the
// start of InputSystem::beginFrame() and feeds everything that happened since the last call
// through the feeding functions. A mouse reports its primary button drags as finger 0.
class InputDevice {
public:
    virtual ~InputDevice() = default;
    virtual void poll(InputSystem& input) = 0;
};

class InputSystem : public WorldService {
public:
    // Reading when nothing was fed: the device lying flat and face up, in units of g, in device
    // axes (x to the right of the screen, y to its top, z out of its face): gravity points along -z.
    // x and y are zero, so tilt steering reads "straight" on machines with no sensor.
    static const Vector3 kRestingAcceleration;
    // Fingers on the screen at once; further touches are refused.
    static constexpr int kMaxTouches = 32;
    // Level (0..1) at which an analogue control's key is pressed, and below which it is let go.
    static constexpr float kAnalogPress = 0.5f;
    static constexpr float kAnalogRelease = 0.35f;

    explicit InputSystem(World& world);
    ~InputSystem() override;

    // ---- Feeding (scenario player, devices). Applied at the next beginFrame(). ----
    // Each returns false and says why (in *error, when given) when the feed cannot be used;
    // nothing is queued then.
    bool setKey(std::string_view name, bool down, std::string* error = nullptr);
    // The level (0..1, clamped) of an analogue control ("pad left trigger", ...); its key is
    // held with hysteresis (kAnalogPress, kAnalogRelease). The last level fed before a frame counts.
    bool setAnalog(std::string_view name, float level, std::string* error = nullptr);
    // Began on a finger that is not touching; Moved, Stationary, Ended, Canceled on one that is.
    bool touch(int fingerId, Vector2 position, TouchPhase phase, std::string* error = nullptr);
    bool setAcceleration(const Vector3& g, std::string* error = nullptr);
    // The system back key (phones): a press of escape, released in the following frame.
    void backPressed();
    // Focus lost: every held key is released and every touch cancelled.
    void releaseAll();

    // ---- Bindings (bindings.h): loaded from the settings store when the model is made. ----
    Bindings& bindings() { return bindings_; }
    const Bindings& bindings() const { return bindings_; }
    void saveBindings();
    // The next press of a key of the device's kind (a keyboard key, or a controller's "pad ..."
    // control) is taken for a binding instead of acting: neither it nor its release reaches a key,
    // axis or button, and takeCaptured() hands its name over once. Other keys act as ever.
    void beginCapture(BindDevice device);
    void cancelCapture();
    bool capturing() const { return captureDevice_.has_value(); }
    std::optional<BindDevice> captureDevice() const { return captureDevice_; }
    std::optional<std::string> takeCaptured();

    void setDevice(std::unique_ptr<InputDevice> device);
    InputDevice* device() const { return device_.get(); }

    // Step 1 of each frame: polls the device, applies the queued feeds, finalises the edge
    // flags and moves the axes towards their targets by `unscaledDelta` seconds.
    void beginFrame(float unscaledDelta);

    // ---- Reading (the static Input facade forwards here). ----
    // Unknown key, axis or button names throw std::invalid_argument naming them.
    bool key(std::string_view name) const;
    bool keyDown(std::string_view name) const;
    bool keyUp(std::string_view name) const;
    float axis(std::string_view name) const;
    float axisRaw(std::string_view name) const;
    bool button(std::string_view name) const;
    bool buttonDown(std::string_view name) const;
    bool buttonUp(std::string_view name) const;
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // Touches in the order their fingers went down; std::out_of_range past touchCount().
    const Touch& getTouch(int index) const;
    const std::vector<Touch>& touches() const { return touches_; }
    Vector3 acceleration() const { return acceleration_; }

    // An analogue control's level (0..1); a key's is 1 while held.
    float level(std::string_view name) const;

    // Names of the virtual axes and buttons ("Horizontal", …, "Fire2", …).
    static std::vector<std::string> axisNames();
    static std::vector<std::string> buttonNames();

private:
    struct KeyState {
        bool held = false, down = false, up = false;
        bool swallowed = false;  // taken for a binding, until let go
        float level = 0.f;
        std::optional<float> pendingLevel;
        std::deque<bool> pending;  // alternating transitions still to apply
        bool projected() const { return pending.empty() ? held : pending.back(); }
    };
    struct TouchEvent {
        Vector2 position;
        TouchPhase phase;
    };
    struct Finger {
        int id = 0;
        bool present = false;  // reported in this frame
        Touch touch;
        std::deque<TouchEvent> pending;
        bool projectedActive() const;
    };
    struct ButtonState {
        bool held = false, down = false, up = false;
    };
    struct AxisState {
        float value = 0, raw = 0;
        bool followsControl = false;  // an analogue control moved it in the last frame
    };

    int keyIndex(std::string_view name) const;  // throws for unknown names
    void pushKey(int index, bool down);
    void applyFingers();
    Finger* finger(int id);

    std::vector<KeyState> keys_;
    std::vector<ButtonState> buttons_;
    std::vector<AxisState> axes_;
    std::vector<Finger> fingers_;
    std::vector<Touch> touches_;
    Vector3 acceleration_;
    std::optional<Vector3> pendingAcceleration_;
    std::unique_ptr<InputDevice> device_;
    Bindings bindings_;
    std::vector<std::vector<int>> buttonKeys_;  // per button, resolved from the bindings
    unsigned resolvedVersion_ = 0;
    std::optional<BindDevice> captureDevice_;
    std::optional<std::string> captured_;
};

// Static facade over the current world's InputSystem, for game code.
class Input {
public:
    static bool GetKey(std::string_view name);
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyUp(std::string_view name);
    // Moves towards -1, 0 or 1 at 3 units per second; snaps to 0 when the input reverses; follows
    // a deflected analogue control (stick, trigger) at once.
    static float GetAxis(std::string_view name);
    // The target itself: -1, 0 or 1 from keys, in between from an analogue control.
    static float GetAxisRaw(std::string_view name);
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static int touchCount();
    static Touch GetTouch(int index);
    static Vector3 acceleration();

    static InputSystem& system();
};

}  // namespace zel

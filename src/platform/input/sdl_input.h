#pragma once
// The SDL input device under the input model. The window's event loop hands every SDL_Event to
// handleEvent(); the device translates the ones it understands into the model's feeds and keeps
// them until the frame loop polls it (InputSystem::beginFrame calls poll()), so that all events
// of a frame reach the model together. Events it does not use are ignored; handleEvent never
// consumes or re-pushes events. Without a window event loop (tests, tools), pumpEvents() drains
// SDL's queue into handleEvent() itself; never use both.
//
// Keyboard: keys by position (scancodes), named as a US layout names them, in lower case ("w",
// "up", "left shift", ...): the key at the W position is "w" on every layout (an AZERTY
// keyboard's Z), so every layout drives the same. Names the model does not know are ignored, and
// key repeats are not presses. The model computes the axes from the keys and the bindings. While
// the device lives, key labels (keys::label) follow the player's layout.
// Back: Escape is the "escape" key; Android's back (AC Back) is InputSystem::backPressed().
//
// Pointer: the left mouse button is finger 0 (began on press, moved while held, ended on
// release). Touches (SDL_FINGER*, normalised window coordinates) become fingers with the lowest
// free id (0 when neither the mouse nor another finger holds it), positions in pixels of the
// view with the origin at the bottom left, y up. Mouse events SDL synthesises from touches, and
// touches it synthesises from the mouse, are dropped so nothing counts twice. The view is
// setViewSize() when set, else Screen::width() x Screen::height(); mouse coordinates (window
// points) are scaled from the event's window size to the view, or taken as view pixels when the
// event names no window.
//
// Accelerometer: every SDL accelerometer sensor is opened; readings (m/s^2, gravity included,
// reading +9.8 on z when lying face up) become the model's units of g with gravity along -z
// (face up reads 0, 0, -1), turned from the device's natural axes into the screen's axes by the
// display orientation (a phone held in landscape steers with its long side as x). On a machine
// with no accelerometer, tilt is emulated:
//   keyboard: "j" / "k" tilt left / right (x -/+), "u" / "n" tip the top edge away from /
//             towards the player (y +/-), by kEmulatedTilt each, back to flat on release
//             (the game's own keys i, l, e, q, the arrows and w a s d are left alone);
//   gamepad:  the right stick tilts the same way, in proportion.
// A real sensor, once it has reported, wins over the emulation.
//
// Game controllers (SDL_GameController; every controller is opened when it is attached): each
// control is a key of the model named "pad ..." (keys.h), which the bindings give an action:
//   buttons A, B, X, Y, Start, the shoulders, the stick clicks, the d-pad -> "pad a", ...
//   left stick   -> "pad left stick left/right/up/down", levels past kStickDeadZone
//   triggers     -> "pad left trigger", "pad right trigger", levels past kTriggerDeadZone
//   Back / Guide -> InputSystem::backPressed()
// The stick and triggers carry their deflection (0..1) to the model, which steers and pedals in
// proportion and holds their keys with hysteresis. A key held by two controllers is let go when
// both let go; an analogue control reads the larger deflection.
//
// Focus lost (window focus, minimised, app sent to the background): InputSystem::releaseAll(),
// and every held key, button and finger here is forgotten.
#include "platform/input/input.h"

#include <SDL.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zel {

class SdlInputDevice final : public InputDevice {
public:
    // Deflection (0..1) below which a stick or trigger reads 0.
    static constexpr float kStickDeadZone = 0.15f;
    static constexpr float kTriggerDeadZone = 0.05f;
    // Acceleration (g) on x or y of a fully emulated tilt.
    static constexpr float kEmulatedTilt = 0.5f;
    // Translated feeds kept between two polls; past this, the oldest moves are dropped and, if
    // that is not enough, everything is released at the next poll rather than lost silently.
    static constexpr size_t kMaxPending = 4096;

    struct Options {
        // Open the game controllers and accelerometers SDL knows (initialising SDL's game
        // controller and sensor subsystems). Off: events pushed by hand are still translated.
        bool openDevices = true;
    };

    SdlInputDevice();
    explicit SdlInputDevice(Options options);
    ~SdlInputDevice() override;
    SdlInputDevice(const SdlInputDevice&) = delete;
    SdlInputDevice& operator=(const SdlInputDevice&) = delete;

    // Translates one event (any type; the unused ones are ignored).
    void handleEvent(const SDL_Event& event);
    // Drains SDL's event queue into handleEvent() (for runs with no window event loop). Returns
    // the number of events read.
    int pumpEvents();
    // Applies everything translated since the last poll.
    void poll(InputSystem& input) override;

    // Pixel size of the view touches are mapped into when the event names no window.
    void setViewSize(int width, int height);

    // An accelerometer reading (SDL's units and axes, the device's natural orientation) in the
    // model's units and the screen's axes for the given display orientation.
    static Vector3 accelerationFromSensor(const float data[3], SDL_DisplayOrientation orientation);

    // Whether an accelerometer has reported (then tilt emulation is off).
    bool sensorActive() const { return sensorActive_; }
    int controllerCount() const { return static_cast<int>(controllers_.size()); }

private:
    struct Feed {
        enum Kind { Key, Analog, Touch, Accel, Back, ReleaseAll };
        explicit Feed(Kind k) : kind(k) {}
        Kind kind;
        std::string key;
        bool down = false;
        float level = 0.f;
        int finger = 0;
        Vector2 position{0.f};
        TouchPhase phase = TouchPhase::Began;
        Vector3 acceleration{0.f};
    };
    // Who holds a key: the keyboard (by scancode) or a controller control.
    using Holder = uint64_t;

    void queue(Feed feed);
    void hold(const std::string& key, Holder who, bool down);
    // Forgets every held key, button and finger and queues InputSystem::releaseAll(); with
    // dropPending, the feeds not yet polled go too.
    void releaseEverything(bool dropPending);
    void keyboard(const SDL_KeyboardEvent& e);
    void mouseButton(const SDL_MouseButtonEvent& e);
    void mouseMotion(const SDL_MouseMotionEvent& e);
    void finger(const SDL_TouchFingerEvent& e);
    void sensor(const SDL_SensorEvent& e);
    void controllerAxis(const SDL_ControllerAxisEvent& e);
    // One controller's deflection of an analogue control; the model gets the largest.
    void analog(const std::string& key, SDL_JoystickID pad, float level);
    void controllerButton(const SDL_ControllerButtonEvent& e);
    void controllerAdded(int deviceIndex);
    void controllerRemoved(SDL_JoystickID id);
    void openSensors();
    void emulatedTilt();
    Vector2 viewSize(uint32_t windowId) const;
    Vector2 toPixels(uint32_t windowId, float nx, float ny) const;
    Vector2 mousePixels(uint32_t windowId, int x, int y) const;
    int freeFinger() const;

    Options options_;
    bool subsystems_ = false;
    std::vector<Feed> pending_;
    bool overflow_ = false;
    std::map<std::string, std::set<Holder>> held_;  // model key -> who holds it
    std::map<SDL_Scancode, std::string> keyboardKeys_;  // pressed scancode -> its model name
    bool mouseDown_ = false;
    int mouseFinger_ = 0;
    std::map<SDL_FingerID, int> touches_;  // SDL finger -> model finger
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
    std::vector<SDL_Sensor*> sensors_;
    bool sensorActive_ = false;
    // Emulated tilt: keys held (j, k, u, n) and the right stick per controller.
    int tiltKeys_ = 0;
    std::map<SDL_JoystickID, Vector2> tiltSticks_;
    Vector2 lastTilt_{0.f};
    // Per analogue control, each controller's deflection.
    std::map<std::string, std::map<SDL_JoystickID, float>> analogLevels_;
    int viewWidth_ = 0, viewHeight_ = 0;
};

}  // namespace zel

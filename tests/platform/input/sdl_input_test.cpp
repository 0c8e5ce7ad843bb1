// The SDL input device, driven by synthetic events pushed through SDL's own queue (no window:
// the dummy video driver and the events subsystem are enough).
#include "platform/input/sdl_input.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zel {
namespace {

// Feeds synthetic SDL events to the input device and checks what the game then reads from the
// Input calls and the input system. Small static helpers build the events, push() puts them in
// SDL's queue, and frame() lets the device drain that queue before the input system begins a
// frame, so a query sees an event only after frame() has run. The input system owns the device,
// while the fixture keeps a raw pointer for pumping and direct calls. Held keys, fingers and tilt
// carry over between frames of one test, so the order of steps matters.
constexpr float kDt = 1.f / 60.f;

class SdlInputTest : public ::testing::Test {
protected:
    // The video driver has to be chosen before SDL starts. The last argument of setenv leaves a
    // value already in the environment alone. The flush drops events queued before the test, which
    // would otherwise show up in its first frame.
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        auto d = std::make_unique<SdlInputDevice>(SdlInputDevice::Options{false});
        // The raw pointer is taken before the move below hands ownership to the input system;
        // afterwards d is null.
        dev = d.get();
        // The size fixes the pixel values expected later: with a height of 600, a mouse y of 50
        // counted from the top becomes 550 counted from the bottom.
        dev->setViewSize(800, 600);
        in.setDevice(std::move(d));
    }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    // Pushed events go through SDL's queue, then through the device, then the frame step.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Pumping comes before beginFrame(), so that events pushed since the last call count in this
    // frame. With n above 1, the later rounds normally find nothing new queued and only let time
    // pass, which ends one-frame states such as KeyDown or Ended.
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            dev->pumpEvents();
            in.beginFrame(kDt);
        }
    }

    // Keycode and scancode are separate arguments so that a test can make them disagree, as a
    // non-US layout does.
    static SDL_Event key(SDL_Keycode sym, SDL_Scancode sc, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = sc;
        return e;
    }
    // Takes v from -1 to 1 and truncates it to SDL's 16-bit range: 0.9 becomes 29490, which reads
    // back as slightly less than 0.9. That is why levels worked out from v are compared with a
    // tolerance.
    static SDL_Event axis(SDL_JoystickID pad, SDL_GameControllerAxis a, float v) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.which = pad;
        e.caxis.axis = static_cast<Uint8>(a);
        e.caxis.value = static_cast<Sint16>(v * 32767.f);
        return e;
    }
    static SDL_Event button(SDL_JoystickID pad, SDL_GameControllerButton b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.which = pad;
        e.cbutton.button = static_cast<Uint8>(b);
        e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        return e;
    }
    // The coordinates are SDL's fractions of the surface, 0 to 1 with y growing downwards, not
    // pixels. The default touch id only has to differ from SDL_MOUSE_TOUCHID, which marks touches
    // SDL makes from the mouse.
    static SDL_Event fingerEvent(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 7) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = touch;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // Motion and button events use different members of the SDL_Event union, so the type decides
    // which one is filled. Motion reports the left button as held in each event, even after a
    // release, so a test that expects such motion to be ignored depends on the device remembering
    // the press itself.
    static SDL_Event mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.which = which;
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.which = which;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    }
    // Values are in m/s², as SDL reports them, so tests multiply by SDL_STANDARD_GRAVITY to
    // express a reading in g.
    static SDL_Event accel(float x, float y, float z) {
        SDL_Event e{};
        e.type = SDL_SENSORUPDATE;
        e.sensor.which = 42;
        e.sensor.data[0] = x;
        e.sensor.data[1] = y;
        e.sensor.data[2] = z;
        return e;
    }
    static SDL_Event window(SDL_WindowEventID what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = static_cast<Uint8>(what);
        return e;
    }
    // Searches by finger id, not by index, so the tests do not depend on the order in which
    // touches are listed. A missing finger is a failure of its own, since the loop would otherwise
    // end without checking anything.
    void expectTouch(int finger, Vector2 at, TouchPhase phase) {
        for (const Touch& t : in.touches()) {
            if (t.fingerId != finger) continue;
            EXPECT_NEAR(t.position.x, at.x, 1e-3f) << "finger " << finger;
            EXPECT_NEAR(t.position.y, at.y, 1e-3f) << "finger " << finger;
            EXPECT_EQ(t.phase, phase) << "finger " << finger << " is " << touchPhaseName(t.phase);
            return;
        }
        ADD_FAILURE() << "no touch of finger " << finger;
    }
    void expectAcceleration(Vector3 want) {
        EXPECT_NEAR(in.acceleration().x, want.x, 1e-4f);
        EXPECT_NEAR(in.acceleration().y, want.y, 1e-4f);
        EXPECT_NEAR(in.acceleration().z, want.z, 1e-4f);
    }

    World world;
    // Initialised from world, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    InputSystem& in = world.service<InputSystem>();
    // Not owned: the device belongs to the input system once SetUp() has handed it over.
    SdlInputDevice* dev = nullptr;
};

TEST_F(SdlInputTest, KeysReachTheModelUnderTheirLowerCaseNamesAndDriveTheAxes) {
    push(key(SDLK_LEFT, SDL_SCANCODE_LEFT, true));
    push(key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true));
    push(key(SDLK_w, SDL_SCANCODE_W, true));
    push(key(SDLK_KP_5, SDL_SCANCODE_KP_5, true));  // not a key of the model: ignored
    frame();
    EXPECT_TRUE(Input::GetKeyDown("left"));
    EXPECT_TRUE(Input::GetKey("w"));
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -1.f);
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 1.f);
    // The raw axis jumps to 1 at once, but the smoothed one ramps up for keys, so after a single
    // frame only its sign can be relied on.
    EXPECT_GT(Input::GetAxis("Vertical"), 0.f);
    EXPECT_TRUE(Input::GetButtonDown("Fire2"));

    // A repeat is not a press; the release comes under the name of the press even when the
    // layout now names the key differently.
    push(key(SDLK_LEFT, SDL_SCANCODE_LEFT, true, true));
    push(key(SDLK_z, SDL_SCANCODE_W, false));
    frame();
    EXPECT_FALSE(Input::GetKeyDown("left"));
    EXPECT_TRUE(Input::GetKey("left"));
    EXPECT_TRUE(Input::GetKeyUp("w"));
    EXPECT_FALSE(Input::GetKey("z"));
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0.f);
}

TEST_F(SdlInputTest, EscapeAndTheAndroidPauseKeyBothReadAsEscape) {
    // Press and release arrive before the same frame. The model must spread them over two, KeyDown
    // in the first and KeyUp in the next, or a quick tap would be lost.
    push(key(SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, true));
    push(key(SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, false));
    frame();
    EXPECT_TRUE(Input::GetKeyDown("escape"));
    frame();
    EXPECT_TRUE(Input::GetKeyUp("escape"));

    push(key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true));
    frame();
    EXPECT_TRUE(Input::GetKeyDown("escape"));
    EXPECT_TRUE(Input::GetKey("escape"));
}

TEST_F(SdlInputTest, ControllerMapsOntoTheCarsKeysAxesAndButtons) {
    // One control with the events that press and release it. A null axisName or buttonName skips
    // that check, and axisValue then has no effect.
    struct Case {
        const char* what;
        SDL_Event on, off;
        const char* key;
        const char* axisName;  // or nullptr
        float axisValue;
        const char* buttonName;  // or nullptr
    };
    const SDL_JoystickID pad = 3;
    // What lies beyond the dead zone is stretched back to 0 to 1, so the level starts from 0 at
    // its edge and still reaches 1 at full deflection. With a dead zone of 0.2, for instance, 0.9
    // would give 0.7 / 0.8 = 0.875.
    const float stick = (0.9f - SdlInputDevice::kStickDeadZone) / (1.f - SdlInputDevice::kStickDeadZone);
    const float trigger = (0.8f - SdlInputDevice::kTriggerDeadZone) / (1.f - SdlInputDevice::kTriggerDeadZone);
    // The stick-right row is released with 0.1 instead of 0, so it also checks that a stick
    // resting slightly off centre counts as let go.
    const Case cases[] = {
        {"right trigger", axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1), axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0),
         "pad right trigger", "Vertical", 1, nullptr},
        {"left trigger", axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.8f), axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0),
         "pad left trigger", "Vertical", -trigger, nullptr},
        {"stick left", axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -0.9f), axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0),
         "pad left stick left", "Horizontal", -stick, nullptr},
        {"stick right", axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0.9f), axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0.1f),
         "pad left stick right", "Horizontal", stick, nullptr},
        {"d-pad right", button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true),
         button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false), "pad right", "Horizontal", 1, nullptr},
        {"A", button(pad, SDL_CONTROLLER_BUTTON_A, true), button(pad, SDL_CONTROLLER_BUTTON_A, false), "pad a", "Jump", 1,
         "Jump"},
        {"X", button(pad, SDL_CONTROLLER_BUTTON_X, true), button(pad, SDL_CONTROLLER_BUTTON_X, false), "pad x", nullptr, 0,
         "Fire2"},
        {"right shoulder", button(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true),
         button(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false), "pad right shoulder", nullptr, 0, "Fire2"},
        {"Y", button(pad, SDL_CONTROLLER_BUTTON_Y, true), button(pad, SDL_CONTROLLER_BUTTON_Y, false), "pad y", nullptr, 0,
         "TorqShiftUp"},
        {"B", button(pad, SDL_CONTROLLER_BUTTON_B, true), button(pad, SDL_CONTROLLER_BUTTON_B, false), "pad b", nullptr, 0,
         "TorqShiftDown"},
        {"Start", button(pad, SDL_CONTROLLER_BUTTON_START, true), button(pad, SDL_CONTROLLER_BUTTON_START, false),
         "pad start", nullptr, 0, "Pause"},
    };
    // The rows share one controller and one world, so each must be fully released before the next:
    // right trigger and left trigger both act on Vertical, and a leftover would spoil the next
    // value.
    for (const Case& c : cases) {
        push(c.on);
        frame();
        EXPECT_TRUE(Input::GetKey(c.key)) << c.what;
        if (c.axisName) {
            EXPECT_NEAR(Input::GetAxisRaw(c.axisName), c.axisValue, 1e-4f) << c.what;
        }
        // ButtonDown holds only for the frame of the press, so it has to be checked before another
        // frame runs.
        if (c.buttonName) {
            EXPECT_TRUE(Input::GetButtonDown(c.buttonName)) << c.what;
        }
        push(c.off);
        frame();
        EXPECT_FALSE(Input::GetKey(c.key)) << c.what << " released";
        if (c.axisName) {
            EXPECT_EQ(Input::GetAxisRaw(c.axisName), 0.f) << c.what << " released";
        }
    }
}

// The stick and the triggers reach the model in proportion, past a dead zone: the axes follow
// them at once instead of ramping as keys do.
TEST_F(SdlInputTest, SticksAndTriggersCarryTheirDeflectionPastADeadZone) {
    const SDL_JoystickID pad = 1;
    const float dz = SdlInputDevice::kStickDeadZone;
    // The order of the steps matters, because pressing takes more deflection than staying pressed.
    // Level 0.3 is not enough to press and 0.55 is, yet falling back to 0.4 keeps the key held.
    // The stick values undo the dead zone scaling: dz + (1 - dz) * 0.3 comes out as level 0.3.
    struct Step {
        float stick;
        float level;  // of "pad left stick right"
        bool held;
    } steps[] = {{0.1f, 0.f, false}, {dz + (1 - dz) * 0.3f, 0.3f, false}, {dz + (1 - dz) * 0.55f, 0.55f, true},
                 {dz + (1 - dz) * 0.4f, 0.4f, true}, {1.f, 1.f, true}};
    for (const Step& s : steps) {
        push(axis(pad, SDL_CONTROLLER_AXIS_LEFTX, s.stick));
        frame();
        EXPECT_NEAR(in.level("pad left stick right"), s.level, 1e-3f) << "stick at " << s.stick;
        EXPECT_EQ(Input::GetKey("pad left stick right"), s.held) << "stick at " << s.stick;
        // The axis follows the level even while the key does not count as held: at level 0.3
        // GetKey is false but Horizontal is already 0.3.
        EXPECT_NEAR(Input::GetAxis("Horizontal"), s.level, 1e-3f) << "stick at " << s.stick;
    }
    // Straight across to the other side: right lets go, left presses.
    push(axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -0.9f));
    // Two frames are allowed, so the test does not demand that the release and the opposite press
    // both land in the first.
    frame(2);
    EXPECT_FALSE(Input::GetKey("pad left stick right"));
    EXPECT_TRUE(Input::GetKey("pad left stick left"));
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -(0.9f - dz) / (1 - dz), 1e-3f);
    // Stick up and down are the menus' navigation.
    push(axis(pad, SDL_CONTROLLER_AXIS_LEFTY, -1.f));
    frame();
    EXPECT_TRUE(Input::GetButtonDown("NavUp"));
    push(axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.5f));
    frame();
    EXPECT_NEAR(in.level("pad left trigger"), (0.5f - SdlInputDevice::kTriggerDeadZone) / (1 - SdlInputDevice::kTriggerDeadZone), 1e-3f);
}

TEST_F(SdlInputTest, AKeyHeldByTwoDevicesIsReleasedWhenBothLetGo) {
    push(key(SDLK_UP, SDL_SCANCODE_UP, true));
    push(axis(2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1));
    push(axis(5, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.6f));
    frame();
    push(axis(2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0));
    // The arrow key drives Vertical too, so it must go as well; otherwise the value below would
    // not come from the second controller alone.
    push(key(SDLK_UP, SDL_SCANCODE_UP, false));
    frame();
    EXPECT_TRUE(Input::GetKey("pad right trigger")) << "the second controller still holds it";
    EXPECT_NEAR(Input::GetAxisRaw("Vertical"), (0.6f - SdlInputDevice::kTriggerDeadZone) / (1 - SdlInputDevice::kTriggerDeadZone),
                1e-3f)
        << "gas from the second controller alone";

    // Unplugging a controller lets go of what it held.
    SDL_Event gone{};
    gone.type = SDL_CONTROLLERDEVICEREMOVED;
    // In a removal event this is the joystick's instance id, the same number its axis events
    // carry. No trigger event returning to 0 is sent, so the device itself has to drop what this
    // controller held.
    gone.cdevice.which = 5;
    push(gone);
    frame();
    EXPECT_TRUE(Input::GetKeyUp("pad right trigger"));
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0.f);

    // Two controllers on one button: let go when both let go.
    push(button(2, SDL_CONTROLLER_BUTTON_A, true));
    push(button(6, SDL_CONTROLLER_BUTTON_A, true));
    frame();
    push(button(2, SDL_CONTROLLER_BUTTON_A, false));
    frame();
    EXPECT_TRUE(Input::GetButton("Jump"));
    push(button(6, SDL_CONTROLLER_BUTTON_A, false));
    frame();
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
}

TEST_F(SdlInputTest, TheMouseIsFingerZeroInPixelsWithYUp) {
    push(mouse(SDL_MOUSEBUTTONDOWN, 100, 50));
    // SDL can report one touch both as a finger and as a mouse press. Without ignoring the copy, a
    // single touch would count twice.
    push(mouse(SDL_MOUSEBUTTONDOWN, 300, 300, SDL_TOUCH_MOUSEID));  // made by SDL from a touch
    frame();
    ASSERT_EQ(in.touchCount(), 1);
    expectTouch(0, {100, 550}, TouchPhase::Began);

    // Both motions fall in one frame and merge: the finger ends at the last position, and its
    // delta covers the whole way, from y 550 to 570, which is 20.
    push(mouse(SDL_MOUSEMOTION, 120, 40));
    push(mouse(SDL_MOUSEMOTION, 130, 30));
    frame();
    expectTouch(0, {130, 570}, TouchPhase::Moved);
    EXPECT_NEAR(in.getTouch(0).deltaPosition.y, 20.f, 1e-3f);

    push(mouse(SDL_MOUSEBUTTONUP, 130, 30));
    // The event still claims that the left button is down, but the release came first, so the
    // finger must end at 130, 570 and not follow to 10, 10.
    push(mouse(SDL_MOUSEMOTION, 10, 10));  // no button held: no finger
    frame();
    expectTouch(0, {130, 570}, TouchPhase::Ended);
    // An ended touch is listed for one frame only.
    frame();
    EXPECT_EQ(in.touchCount(), 0);
}

TEST_F(SdlInputTest, FingersTakeTheLowestFreeIdsAndMapToPixels) {
    // SDL's ids can be any number, so the model hands out its own from 0 up. Position 0.25, 0.25
    // becomes 0.25 * 800 = 200 and (1 - 0.25) * 600 = 450.
    push(fingerEvent(SDL_FINGERDOWN, 1001, 0.25f, 0.25f));
    push(fingerEvent(SDL_FINGERDOWN, 1002, 0.5f, 1.f));
    push(fingerEvent(SDL_FINGERDOWN, 9, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));  // made by SDL from the mouse
    frame();
    ASSERT_EQ(in.touchCount(), 2);
    expectTouch(0, {200, 450}, TouchPhase::Began);
    expectTouch(1, {400, 0}, TouchPhase::Began);

    push(fingerEvent(SDL_FINGERUP, 1001, 0.25f, 0.25f));
    push(fingerEvent(SDL_FINGERMOTION, 1002, 0.75f, 0.5f));
    frame();
    expectTouch(0, {200, 450}, TouchPhase::Ended);
    expectTouch(1, {600, 300}, TouchPhase::Moved);

    // Finger 0 is free again; the mouse, pressed while it is taken, gets the next free id.
    push(fingerEvent(SDL_FINGERDOWN, 1003, 0.f, 0.f));
    // The mouse is finger 0 only when that id is free. Here 1003 has just taken 0 and 1002 still
    // holds 1, so the mouse gets 2.
    push(mouse(SDL_MOUSEBUTTONDOWN, 10, 0));
    frame();
    ASSERT_EQ(in.touchCount(), 3);
    expectTouch(1, {600, 300}, TouchPhase::Stationary);
    expectTouch(0, {0, 600}, TouchPhase::Began);
    expectTouch(2, {10, 600}, TouchPhase::Began);

    // Events for fingers that never went down, and out-of-range coordinates, do no harm.
    push(fingerEvent(SDL_FINGERMOTION, 77, 0.5f, 0.5f));
    push(fingerEvent(SDL_FINGERUP, 78, 0.5f, 0.5f));
    // Coordinates are clamped before they are flipped: x 3 becomes 1 and so 800 pixels, y -2
    // becomes 0, the top edge, and so 600.
    push(fingerEvent(SDL_FINGERMOTION, 1002, 3.f, -2.f));
    frame();
    ASSERT_EQ(in.touchCount(), 3);
    expectTouch(1, {800, 600}, TouchPhase::Moved);
}

TEST_F(SdlInputTest, AccelerometerReadsInGWithGravityDown) {
    constexpr float g = SDL_STANDARD_GRAVITY;
    // A device at rest measures the push that holds it up, +g on z when face up. The model wants
    // the direction of gravity in units of g, so the reading is divided by g and negated, giving
    // -1.
    push(accel(0, 0, g));  // lying face up
    frame();
    expectAcceleration({0, 0, -1});
    push(accel(-0.5f * g, 0, 0.866f * g));  // right edge down
    frame();
    expectAcceleration({0.5f, 0, -0.866f});
    EXPECT_TRUE(dev->sensorActive());
    push(key(SDLK_j, SDL_SCANCODE_J, true));  // emulation is off once a sensor has spoken
    // No new reading arrives in this frame, so the last one must stand, and the key must not
    // replace it.
    frame();
    expectAcceleration({0.5f, 0, -0.866f});
}

TEST_F(SdlInputTest, DisplayOrientationTurnsTheReadingIntoScreenAxes) {
    const float right[3] = {-SDL_STANDARD_GRAVITY, 0, 0};  // the device's right edge down
    struct Case {
        SDL_DisplayOrientation o;
        Vector3 want;
    } cases[] = {
        {SDL_ORIENTATION_UNKNOWN, {1, 0, 0}},
        {SDL_ORIENTATION_PORTRAIT, {1, 0, 0}},
        {SDL_ORIENTATION_PORTRAIT_FLIPPED, {-1, 0, 0}},
        {SDL_ORIENTATION_LANDSCAPE, {0, 1, 0}},  // right side up: that edge is the screen's top
        {SDL_ORIENTATION_LANDSCAPE_FLIPPED, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        // Calls the conversion directly, since the dummy driver has no display to turn. The
        // reading (-g, 0, 0) first becomes gravity along +x, (1, 0, 0), and is then rotated to the
        // screen: upside down gives -x, and the landscapes give +y or -y. An unknown orientation
        // is treated as portrait.
        const Vector3 a = SdlInputDevice::accelerationFromSensor(right, c.o);
        EXPECT_NEAR(a.x, c.want.x, 1e-5f) << c.o;
        EXPECT_NEAR(a.y, c.want.y, 1e-5f) << c.o;
        EXPECT_NEAR(a.z, c.want.z, 1e-5f) << c.o;
    }
}

TEST_F(SdlInputTest, TiltIsEmulatedByKeysAndTheRightStickWithoutASensor) {
    push(key(SDLK_k, SDL_SCANCODE_K, true));
    frame();
    // Each tilt key moves its axis by 0.5 g, and z shrinks to keep the total at 1 g: sqrt(1 -
    // 0.25) with one key, sqrt(1 - 0.25 - 0.25) with two.
    expectAcceleration({0.5f, 0, -std::sqrt(0.75f)});
    push(key(SDLK_u, SDL_SCANCODE_U, true));
    frame();
    expectAcceleration({0.5f, 0.5f, -std::sqrt(0.5f)});
    push(key(SDLK_k, SDL_SCANCODE_K, false));
    push(key(SDLK_u, SDL_SCANCODE_U, false));
    frame();
    expectAcceleration(InputSystem::kRestingAcceleration);

    // Full deflection of the stick tilts as far as a key does, 0.5 g.
    push(axis(0, SDL_CONTROLLER_AXIS_RIGHTX, -1));
    push(axis(0, SDL_CONTROLLER_AXIS_RIGHTY, 0.1f));  // inside the dead zone
    frame();
    expectAcceleration({-0.5f, 0, -std::sqrt(0.75f)});
    push(axis(0, SDL_CONTROLLER_AXIS_RIGHTX, 0));
    frame();
    expectAcceleration(InputSystem::kRestingAcceleration);
}

TEST_F(SdlInputTest, LosingFocusReleasesEverythingAndForgetsIt) {
    const SDL_WindowEventID losses[] = {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED};
    // Both kinds of loss run on the same device, so the second round also shows that the first
    // left nothing held.
    for (SDL_WindowEventID loss : losses) {
        push(key(SDLK_UP, SDL_SCANCODE_UP, true));
        push(button(0, SDL_CONTROLLER_BUTTON_A, true));
        push(fingerEvent(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
        frame();
        ASSERT_TRUE(Input::GetKey("up"));
        ASSERT_EQ(in.touchCount(), 1);

        push(window(loss));
        frame();
        EXPECT_FALSE(Input::GetKey("up")) << loss;
        EXPECT_FALSE(Input::GetKey("pad a")) << loss;
        ASSERT_EQ(in.touchCount(), 1);
        // Canceled, not Ended, lets the game tell an interrupted touch from a finger that was
        // lifted.
        EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Canceled);

        // The releases that follow belong to presses already forgotten: they end nothing that
        // was pressed since.
        push(axis(1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1));
        // Motion of a forgotten finger must not start a new touch, or one would remain in the
        // count below.
        push(fingerEvent(SDL_FINGERMOTION, 5, 0.1f, 0.1f));
        push(fingerEvent(SDL_FINGERUP, 5, 0.1f, 0.1f));
        push(key(SDLK_UP, SDL_SCANCODE_UP, false));
        push(button(0, SDL_CONTROLLER_BUTTON_A, false));
        frame(2);
        EXPECT_EQ(in.touchCount(), 0) << loss;
        EXPECT_FALSE(Input::GetKey("up")) << loss;
        EXPECT_TRUE(Input::GetKey("pad right trigger")) << loss;
        EXPECT_FALSE(Input::GetKey("pad a")) << loss;
        // Lets go of the trigger pressed after the loss, so that the next round starts with
        // nothing held.
        push(axis(1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0));
        frame();
        EXPECT_FALSE(Input::GetKey("pad right trigger")) << loss;
    }
}

TEST_F(SdlInputTest, AFloodOfEventsWithNoPollReleasesRatherThanLeaksOrSticks) {
    // Events go straight to the device here, bypassing SDL's queue, so its own pending list can be
    // filled without a frame to empty it.
    dev->handleEvent(key(SDLK_a, SDL_SCANCODE_A, true));
    frame();
    ASSERT_TRUE(Input::GetKey("a"));
    dev->handleEvent(fingerEvent(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
    // Each pass adds a finger move to a new place and a real change of b, up or down. Key a is
    // held beforehand and never appears in the flood, so its release can only come from the
    // overflow.
    for (size_t i = 0; i < 3 * SdlInputDevice::kMaxPending; ++i) {
        dev->handleEvent(fingerEvent(SDL_FINGERMOTION, 1, (i % 2) ? 0.1f : 0.9f, 0.5f));
        dev->handleEvent(key(SDLK_b, SDL_SCANCODE_B, i % 2 == 0));
    }
    frame();
    EXPECT_FALSE(Input::GetKey("a")) << "an overflow releases everything";
    // and the device goes on working.
    dev->handleEvent(key(SDLK_c, SDL_SCANCODE_C, true));
    frame();
    EXPECT_TRUE(Input::GetKeyDown("c"));
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

TEST(SdlInputDevices, OpeningControllersAndSensorsWorksWhereThereAreNone) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    {
        World world;
        InputSystem& in = world.service<InputSystem>();
        auto d = std::make_unique<SdlInputDevice>();
        SdlInputDevice* dev = d.get();
        in.setDevice(std::move(d));
        // An attach event for a device index SDL does not have is ignored.
        SDL_Event added{};
        added.type = SDL_CONTROLLERDEVICEADDED;
        // In an attach event this is a device index, not the instance id that a removal event
        // carries.
        added.cdevice.which = 99;
        dev->handleEvent(added);
        // An upper bound and not an exact count, because a joystick on the test machine need not
        // be a game controller.
        EXPECT_LE(dev->controllerCount(), SDL_NumJoysticks());
        EXPECT_FALSE(dev->sensorActive());
        in.beginFrame(1.f / 60.f);
        EXPECT_EQ(in.acceleration(), InputSystem::kRestingAcceleration);
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {
TEST_F(SdlInputTest, ControllerBIsAlsoTheMenusPauseKey) {
    push(button(4, SDL_CONTROLLER_BUTTON_B, true));
    frame();
    EXPECT_TRUE(Input::GetButtonDown("Cancel"));
    EXPECT_TRUE(Input::GetButton("TorqShiftDown")) << "and still shifts down while driving";
    // B must be let go first, so that the Cancel press checked below can come only from escape.
    push(button(4, SDL_CONTROLLER_BUTTON_B, false));
    frame();
    EXPECT_FALSE(Input::GetButton("Cancel"));
    push(key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true));
    frame();
    EXPECT_TRUE(Input::GetButtonDown("Cancel")) << "escape is the back key too";
}
// Keys are read by position: on an AZERTY layout the key printed Z (where a US layout has W)
// drives, Q (at A) steers left and A (at Q) shifts down, exactly as W, A and Q do elsewhere.
TEST_F(SdlInputTest, KeysAreReadByPositionSoEveryLayoutDrivesTheSame) {
    struct Case {
        const char* layout;
        SDL_Keycode printed;  // what the layout gives for the key at that position
        SDL_Scancode position;
        const char* model;  // the model's key
        const char* axisName;
        float axisValue;
        const char* buttonName;
    };
    // The AZERTY Q and A rows are the telling ones: each prints the letter of another key in the
    // model, so reading by keycode would make Q shift down and A steer left.
    const Case cases[] = {
        {"AZERTY Z", SDLK_z, SDL_SCANCODE_W, "w", "Vertical", 1, nullptr},
        {"AZERTY Q", SDLK_q, SDL_SCANCODE_A, "a", "Horizontal", -1, nullptr},
        {"AZERTY A", SDLK_a, SDL_SCANCODE_Q, "q", nullptr, 0, "TorqShiftDown"},
        {"AZERTY S", SDLK_s, SDL_SCANCODE_S, "s", "Vertical", -1, nullptr},
        {"QWERTZ Z", SDLK_z, SDL_SCANCODE_Y, "y", nullptr, 0, nullptr},
        {"Dvorak comma", SDLK_COMMA, SDL_SCANCODE_W, "w", "Vertical", 1, nullptr},
        {"Dvorak E", SDLK_PERIOD, SDL_SCANCODE_E, "e", nullptr, 0, "TorqShiftUp"},
    };
    for (const Case& c : cases) {
        push(key(c.printed, c.position, true));
        frame();
        EXPECT_TRUE(Input::GetKey(c.model)) << c.layout;
        if (c.axisName) {
            EXPECT_EQ(Input::GetAxisRaw(c.axisName), c.axisValue) << c.layout;
        }
        if (c.buttonName) {
            EXPECT_TRUE(Input::GetButtonDown(c.buttonName)) << c.layout;
        }
        push(key(c.printed, c.position, false));
        frame();
        EXPECT_FALSE(Input::GetKey(c.model)) << c.layout;
    }
}

// The Controls panel shows keys as the layout prints them; a controller's in its own words.
TEST_F(SdlInputTest, KeyLabelsFollowTheLayoutWhereOneIsKnown) {
    EXPECT_EQ(keys::label("pad right trigger"), "Right Trigger");
    EXPECT_EQ(keys::label("pad a"), "A Button");
    EXPECT_EQ(keys::label("pad up"), "D-pad Up");
    EXPECT_EQ(keys::label("pad left stick right"), "Stick Right");
    // An empty string from the labeller means it has no name for that key, and the built-in label
    // is used, as the left shift check shows.
    keys::setLabeller([](std::string_view name) { return name == "w" ? std::string("Z") : std::string(); });
    EXPECT_EQ(keys::label("w"), "Z");
    EXPECT_EQ(keys::label("left shift"), "Left Shift");
    // The labeller is not part of the fixture and would stay set for later tests. An empty one
    // brings back the built-in labels.
    keys::setLabeller({});
    EXPECT_EQ(keys::label("w"), "W");
}

}  // namespace
}  // namespace zel

/*
 * Feeds keys, touches, analogue levels and accelerometer readings to an InputSystem, steps its
 * frames by hand and checks what the system and the static Input calls then report. Feeds wait in
 * the system until beginFrame(), which also advances edge flags, touch phases and axis ramps, so a
 * check made before the step still sees the old state. Keys and controls reach the driving axes
 * and buttons through the bindings, while a running capture takes a press before it can act. Bad
 * feeds return false with a reason, whereas reading an unknown name throws.
 */
#include "platform/input/input.h"
#include "platform/input/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace zel {
namespace {

// At 60 frames a second an axis that moves 3 units a second gains 0.05 a frame. The expected axis
// values below are built on that step.
constexpr float kDt = 1.f / 60.f;

// gtest builds a new fixture for each test, so queued feeds, held keys and changed bindings do not
// carry over from one test to the next.
class InputTest : public ::testing::Test {
protected:
    // The world must be declared before the reference below it, because members are initialised in
    // order and the reference is taken from the world's service.
    World world;
    InputSystem& in = world.service<InputSystem>();

    // Whatever was fed beforehand takes effect in the first of these steps; the later ones let
    // time pass, for ramps and for changes that are still queued.
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) in.beginFrame(kDt);
    }
    // The assertion catches a mistyped key name in a test. A failed ASSERT leaves this helper but
    // not the test that called it.
    void press(const char* key, bool down = true) { ASSERT_TRUE(in.setKey(key, down)) << key; }
};

// ---- keys ----

TEST_F(InputTest, KeyNamesAreValidatedOnFeedAndOnRead) {
    // Case is ignored but the rest of the name must match exactly: "Left Shift" is known, while
    // "leftshift", "shift" without a side and "space " with its trailing blank are not.
    struct Case {
        const char* name;
        bool known;
    } cases[] = {
        {"a", true},      {"z", true},          {"0", true},         {"9", true},         {"up", true},
        {"left", true},   {"space", true},      {"escape", true},    {"return", true},    {"tab", true},
        {"backspace", true}, {"left shift", true}, {"right ctrl", true}, {"left alt", true}, {"f1", true},
        {"f12", true},    {"Left Shift", true}, {"SPACE", true},     {"f13", false},      {"leftshift", false},
        {"", false},      {"shift", false},     {"ä", false},        {"space ", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(in.setKey(c.name, true, &why), c.known) << c.name;
        if (c.known) {
            EXPECT_NO_THROW(in.key(c.name)) << c.name;
        } else {
            EXPECT_NE(why.find(c.name), std::string::npos) << "reason names the key: " << why;
            try {
                (void)in.key(c.name);
                // Reached only when the read did not throw.
                ADD_FAILURE() << "reading '" << c.name << "' should throw";
            } catch (const std::invalid_argument& e) {
                EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
            }
        }
    }
}

// A name is read from the text as it is now, even where another name lay before at the very
// same place (a reused buffer): look-ups may remember answers, never a stale one.
TEST_F(InputTest, KeyNameInAReusedBufferIsReadAsItIsNow) {
    const auto& names = keys::all();
    // The expected id is the name's position in keys::all(). A name that is not in the list would
    // give the list's size here, so the table writes -1 for those itself.
    auto id = [&](const char* n) { return static_cast<int>(std::find(names.begin(), names.end(), n) - names.begin()); };
    // All steps share this buffer, so the address stays the same while the text changes. A look-up
    // that remembered answers by address alone would return the id of the earlier name.
    char buf[16];
    struct Step {
        const char* text;
        int want;
    } steps[] = {{"up", id("up")}, {"up", id("up")}, {"f1", id("f1")}, {"zz", -1}, {"UP", id("up")},
                 {"up", id("up")}, {"u", id("u")},   {"tab", id("tab")}, {"tap", -1}, {"tab", id("tab")}};
    for (const Step& s : steps) {
        std::snprintf(buf, sizeof buf, "%s", s.text);
        EXPECT_EQ(keys::find(buf), s.want) << s.text;
        // The view covers one character of the same buffer and has no terminator at its end, so
        // the look-up must respect the length: "up" cut to one character is the key "u". Setting
        // bit 0x20 turns an ASCII capital into its small letter, which "UP" needs.
        EXPECT_EQ(keys::find(std::string_view(buf, 1)), id(std::string(1, s.text[0] | 0x20).c_str())) << s.text;
    }
}

TEST_F(InputTest, EdgeFlagsLastOneFrameAndOnlyAfterBeginFrame) {
    press("w");
    EXPECT_FALSE(Input::GetKey("w")) << "feeds apply at the next frame step";
    frames();
    EXPECT_TRUE(Input::GetKey("w"));
    EXPECT_TRUE(Input::GetKeyDown("w"));
    EXPECT_FALSE(Input::GetKeyUp("w"));
    press("w");  // already down: no second edge
    frames();
    EXPECT_TRUE(Input::GetKey("w"));
    EXPECT_FALSE(Input::GetKeyDown("w"));
    press("w", false);
    frames();
    EXPECT_FALSE(Input::GetKey("w"));
    EXPECT_TRUE(Input::GetKeyUp("w"));
    frames();
    EXPECT_FALSE(Input::GetKeyUp("w"));
}

TEST_F(InputTest, PressAndReleaseBetweenFramesIsNotLost) {
    // One key changes state at most once a frame, and further changes stay queued. These three
    // feeds therefore spread out as down in the first frame, up in the second and down again in
    // the third; the fourth shows it merely held.
    press("space");
    press("space", false);
    press("space");
    frames();
    EXPECT_TRUE(in.keyDown("space"));
    EXPECT_TRUE(in.key("space"));
    frames();
    EXPECT_TRUE(in.keyUp("space"));
    EXPECT_FALSE(in.key("space"));
    frames();
    EXPECT_TRUE(in.keyDown("space"));
    frames();
    EXPECT_TRUE(in.key("space"));
    EXPECT_FALSE(in.keyDown("space"));
}

TEST_F(InputTest, BackPressIsAnEscapeTapEvenWhileEscapeIsHeld) {
    // One call stands for both a press and a release, which is why the key goes down in one frame
    // and up in the next with no further feed.
    in.backPressed();
    frames();
    EXPECT_TRUE(Input::GetKeyDown("escape"));
    frames();
    EXPECT_TRUE(Input::GetKeyUp("escape"));
    EXPECT_FALSE(Input::GetKey("escape"));

    press("escape");
    frames();
    // Escape is already down, so a press alone would make no new edge. The held key is released
    // first, and the tap's own press follows one frame later.
    in.backPressed();
    frames();  // release of the held key
    frames();
    EXPECT_TRUE(Input::GetKeyDown("escape"));
}

TEST_F(InputTest, ReleaseAllFreesKeysAndCancelsTouches) {
    press("left shift");
    press("a");
    ASSERT_TRUE(in.touch(3, {10, 10}, TouchPhase::Began));
    frames();
    in.releaseAll();
    frames();
    EXPECT_TRUE(in.keyUp("left shift"));
    EXPECT_TRUE(in.keyUp("a"));
    // Fire2 is driven by left shift, so releasing the key must show as the button's release as
    // well.
    EXPECT_TRUE(in.buttonUp("Fire2"));
    // A cancelled touch is still listed for one frame, so that readers can see the Canceled phase
    // before it disappears.
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Canceled);
    frames();
    EXPECT_EQ(in.touchCount(), 0);
}

// ---- axes and buttons ----

TEST_F(InputTest, EachAxisKeyDrivesItsAxis) {
    struct Case {
        const char* key;
        const char* axis;
        float sign;
    } cases[] = {
        {"right", "Horizontal", 1}, {"d", "Horizontal", 1}, {"left", "Horizontal", -1}, {"a", "Horizontal", -1},
        {"up", "Vertical", 1},      {"w", "Vertical", 1},   {"down", "Vertical", -1},   {"s", "Vertical", -1},
        {"space", "Jump", 1},
    };
    for (const Case& c : cases) {
        // A new world for each key starts all axes at 0. The fixture's world is still alive here,
        // so the checks hold only if the static Input calls answer from the newer one.
        World w;
        InputSystem& s = w.service<InputSystem>();
        ASSERT_TRUE(s.setKey(c.key, true));
        // Ten steps of 1/60 s at 3 units a second bring the smoothed axis to 0.5, while the raw
        // value is at full size from the first step.
        for (int i = 0; i < 10; ++i) s.beginFrame(kDt);
        EXPECT_EQ(Input::GetAxisRaw(c.axis), c.sign) << c.key;
        EXPECT_NEAR(Input::GetAxis(c.axis), c.sign * 0.5f, 1e-4f) << c.key << ": 3 units/s for 1/6 s";
        for (const std::string& other : InputSystem::axisNames()) {
            if (other != c.axis) {
                EXPECT_EQ(Input::GetAxis(other), 0.f) << c.key << " moved " << other;
            }
        }
    }
}

TEST_F(InputTest, AxisRampsSnapsOnReversalAndReturns) {
    press("right");
    // At 0.05 a frame the axis reaches 1 after 20 frames; the other ten show that it stops there.
    frames(30);
    EXPECT_FLOAT_EQ(in.axis("Horizontal"), 1.f);
    frames(10);
    EXPECT_FLOAT_EQ(in.axis("Horizontal"), 1.f) << "clamped at the target";

    // Both changes land in the same frame, so the target jumps from 1 to -1. The axis drops to 0
    // first and then takes one step, giving -0.05 where a plain ramp would still be at 0.95.
    press("right", false);
    press("left");
    frames();
    EXPECT_EQ(in.axisRaw("Horizontal"), -1.f);
    EXPECT_NEAR(in.axis("Horizontal"), -kDt * 3.f, 1e-6f) << "snapped to 0, then moved towards -1";

    // With the reversal frame this makes ten steps of 0.05, hence -0.5.
    frames(9);
    EXPECT_NEAR(in.axis("Horizontal"), -0.5f, 1e-4f);
    press("left", false);
    frames(5);
    EXPECT_NEAR(in.axis("Horizontal"), -0.25f, 1e-4f) << "back towards 0 at the same speed, no snap";
    // Five of these ten frames cover the remaining 0.25. The exact comparison with 0 shows that
    // the return neither overshoots nor leaves a rounding remainder.
    frames(10);
    EXPECT_EQ(in.axis("Horizontal"), 0.f);

    press("a");
    press("d");
    frames(5);
    EXPECT_EQ(in.axisRaw("Horizontal"), 0.f) << "opposite keys cancel";
    EXPECT_EQ(in.axis("Horizontal"), 0.f);
}

TEST_F(InputTest, AxesUseTheGivenUnscaledDeltaAndIgnoreBadOnes) {
    press("w");
    // 0.1 s at 3 units a second is 0.3.
    in.beginFrame(0.1f);
    EXPECT_NEAR(in.axis("Vertical"), 0.3f, 1e-5f);
    // A delta that is not a number or is negative counts as no time at all. Let through, the first
    // would make the axis NaN for good and the second would move it backwards.
    in.beginFrame(std::numeric_limits<float>::quiet_NaN());
    in.beginFrame(-1.f);
    EXPECT_NEAR(in.axis("Vertical"), 0.3f, 1e-5f);
    // Ten seconds would move the axis by 30 units, so the step is cut off at the target.
    in.beginFrame(10.f);
    EXPECT_EQ(in.axis("Vertical"), 1.f);
}

TEST_F(InputTest, ButtonsFollowTheirKeys) {
    struct Case {
        const char* button;
        const char* key;
    } cases[] = {{"Fire2", "left shift"}, {"TorqShiftUp", "e"}, {"TorqShiftDown", "q"}, {"Jump", "space"}, {"Pause", "escape"}};
    // The menus' buttons share keys with driving (space submits, escape goes back).
    const std::set<std::string> menus = {"Cancel", "Submit", "NavUp", "NavDown", "NavLeft", "NavRight"};
    for (const Case& c : cases) {
        press(c.key);
        frames();
        EXPECT_TRUE(Input::GetButton(c.button)) << c.button;
        EXPECT_TRUE(Input::GetButtonDown(c.button)) << c.button;
        // Checks that a key presses no driving button besides its own. The menu buttons are left
        // out because space and escape serve them too.
        for (const std::string& other : InputSystem::buttonNames()) {
            if (other != c.button && !menus.count(other)) {
                EXPECT_FALSE(Input::GetButton(other)) << c.key << " pressed " << other;
            }
        }
        frames();
        EXPECT_TRUE(Input::GetButton(c.button));
        EXPECT_FALSE(Input::GetButtonDown(c.button));
        press(c.key, false);
        frames();
        EXPECT_FALSE(Input::GetButton(c.button));
        EXPECT_TRUE(Input::GetButtonUp(c.button)) << c.button;
        frames();
        EXPECT_FALSE(Input::GetButtonUp(c.button));
    }
}

TEST_F(InputTest, UnknownAxisOrButtonThrowsNamingIt) {
    // Axis and button names are case-sensitive, unlike key names, so "horizontal" is refused
    // although "Horizontal" exists.
    for (const char* name : {"Fire1", "horizontal", ""}) {
        try {
            (void)Input::GetAxis(name);
            ADD_FAILURE() << "axis " << name;
        } catch (const std::invalid_argument& e) {
            // The name is searched for within its quotes, so even the empty name has something to
            // match in the message: ''.
            EXPECT_NE(std::string(e.what()).find(std::string("'") + name + "'"), std::string::npos) << e.what();
        }
        EXPECT_THROW((void)Input::GetButtonDown(name), std::invalid_argument) << name;
    }
    EXPECT_THROW((void)Input::GetAxisRaw("Fire2"), std::invalid_argument) << "a button is not an axis";
}

// ---- touches ----

TEST_F(InputTest, TouchGoesThroughItsPhasesAndIsGoneAfterEnding) {
    ASSERT_TRUE(in.touch(0, {100, 200}, TouchPhase::Began));
    frames();
    ASSERT_EQ(Input::touchCount(), 1);
    Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.fingerId, 0);
    EXPECT_EQ(t.phase, TouchPhase::Began);
    EXPECT_EQ(t.position, Vector2(100, 200));
    EXPECT_EQ(t.deltaPosition, Vector2(0, 0));

    // Moves between two frames merge into one report. The position is the last one fed and the
    // delta runs from the last reported position: (130, 190) minus (100, 200) is (30, -10).
    ASSERT_TRUE(in.touch(0, {110, 200}, TouchPhase::Moved));
    ASSERT_TRUE(in.touch(0, {130, 190}, TouchPhase::Moved));
    frames();
    t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Moved);
    EXPECT_EQ(t.position, Vector2(130, 190));
    EXPECT_EQ(t.deltaPosition, Vector2(30, -10)) << "moves within a frame add up";

    frames();
    t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Stationary) << "held without moving";
    EXPECT_EQ(t.deltaPosition, Vector2(0, 0));

    // An ending feed may carry a movement of its own, so its delta is 135 - 130 = 5 in x.
    ASSERT_TRUE(in.touch(0, {135, 190}, TouchPhase::Ended));
    frames();
    ASSERT_EQ(Input::touchCount(), 1);
    t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Ended) << "reported in the frame it ended";
    EXPECT_EQ(t.deltaPosition, Vector2(5, 0));
    frames();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

TEST_F(InputTest, QuickTapBetweenFramesReadsBeganThenEnded) {
    // Changes of phase do not merge as moves do: each gets a frame of its own, so these three
    // feeds take three frames to read. The second Began is accepted because the queued Ended
    // already counts as lifting the finger.
    ASSERT_TRUE(in.touch(0, {5, 5}, TouchPhase::Began));
    ASSERT_TRUE(in.touch(0, {5, 5}, TouchPhase::Ended));
    ASSERT_TRUE(in.touch(0, {50, 50}, TouchPhase::Began)) << "a second tap may follow at once";
    frames();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Began);
    frames();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Ended);
    frames();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.getTouch(0).position, Vector2(50, 50));
}

TEST_F(InputTest, FingersAreIndependentAndKeepTheirOrder) {
    // Touches are listed in the order they began, not by finger id, so 7 stays ahead of 2. When 7
    // goes, 2 moves to index 0; code that follows a finger must go by fingerId and not by index.
    ASSERT_TRUE(in.touch(7, {1, 1}, TouchPhase::Began));
    frames();
    ASSERT_TRUE(in.touch(2, {2, 2}, TouchPhase::Began));
    ASSERT_TRUE(in.touch(7, {3, 1}, TouchPhase::Moved));
    frames();
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.getTouch(0).fingerId, 7);
    EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.getTouch(1).fingerId, 2);
    EXPECT_EQ(in.getTouch(1).phase, TouchPhase::Began);
    ASSERT_TRUE(in.touch(7, {3, 1}, TouchPhase::Canceled));
    // The first frame reports the cancelled touch and the second drops it. Finger 2 has had no
    // feed since it began, so it reads as Stationary.
    frames(2);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.getTouch(0).fingerId, 2);
    EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Stationary);
}

TEST_F(InputTest, InvalidTouchFeedsAreRefusedWithAReason) {
    // Finger 1 stays down throughout, which is what makes the second Began in the table invalid
    // and the infinite move a fault of position rather than of phase.
    ASSERT_TRUE(in.touch(1, {0, 0}, TouchPhase::Began));
    frames();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int finger;
        Vector2 pos;
        TouchPhase phase;
        const char* reason;
    } cases[] = {
        {1, {0, 0}, TouchPhase::Began, "already touching"},
        {4, {0, 0}, TouchPhase::Moved, "not touching"},
        {4, {0, 0}, TouchPhase::Stationary, "not touching"},
        {4, {0, 0}, TouchPhase::Ended, "not touching"},
        {5, {nan, 0}, TouchPhase::Began, "not a number"},
        {1, {0, INFINITY}, TouchPhase::Moved, "not a number"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(in.touch(c.finger, c.pos, c.phase, &why)) << c.reason;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    frames();
    ASSERT_EQ(in.touchCount(), 1) << "refused feeds change nothing";
    EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(in.getTouch(0).position, Vector2(0, 0));

    // Finger 1 is down already, so adding 2 up to kMaxTouches fills the limit exactly. No frame is
    // stepped in between, so touches that are still queued count towards the limit.
    for (int f = 2; f <= InputSystem::kMaxTouches; ++f) ASSERT_TRUE(in.touch(f, {0, 0}, TouchPhase::Began)) << f;
    std::string why;
    EXPECT_FALSE(in.touch(100, {0, 0}, TouchPhase::Began, &why));
    EXPECT_NE(why.find("too many"), std::string::npos) << why;
}

TEST_F(InputTest, TouchPhaseNamesParse) {
    for (TouchPhase p : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Stationary, TouchPhase::Ended,
                         TouchPhase::Canceled}) {
        // The name is parsed back into a separate variable, so the two functions must agree on all
        // five phases.
        TouchPhase back{};
        ASSERT_TRUE(parseTouchPhase(touchPhaseName(p), back)) << touchPhaseName(p);
        EXPECT_EQ(back, p);
    }
    TouchPhase p{};
    EXPECT_TRUE(parseTouchPhase("moved", p));
    EXPECT_EQ(p, TouchPhase::Moved);
    // Case does not matter to the parser, but the whole name is needed; a shortened one is
    // refused.
    EXPECT_FALSE(parseTouchPhase("move", p));
}

// ---- accelerometer and device ----

TEST_F(InputTest, AccelerationRestsFlatAndTakesValidReadings) {
    EXPECT_EQ(Input::acceleration(), Vector3(0, 0, -1));
    ASSERT_TRUE(in.setAcceleration({0.3f, -0.9f, -0.1f}));
    EXPECT_EQ(Input::acceleration(), Vector3(0, 0, -1)) << "applied at the frame step";
    frames();
    EXPECT_EQ(Input::acceleration(), Vector3(0.3f, -0.9f, -0.1f));
    std::string why;
    // A refused reading leaves the last valid one in force, as the check after the next frame
    // shows.
    EXPECT_FALSE(in.setAcceleration({std::numeric_limits<float>::quiet_NaN(), 0, 0}, &why));
    EXPECT_FALSE(why.empty());
    frames();
    EXPECT_EQ(Input::acceleration(), Vector3(0.3f, -0.9f, -0.1f));
}

TEST_F(InputTest, DeviceIsPolledAtTheFrameStepAndItsFeedsApplyAtOnce) {
    // A scripted device that holds "d" during its first poll and lets go from the second on. It
    // counts its polls, so the test can tell that each frame step asks it exactly once.
    struct Script : InputDevice {
        int polls = 0;
        void poll(InputSystem& s) override {
            ++polls;
            s.setKey("d", polls == 1);
            if (polls == 1) s.touch(0, {640, 360}, TouchPhase::Began);  // a mouse press, as finger 0
        }
    };
    auto dev = std::make_unique<Script>();
    // setDevice() takes over ownership, so this plain pointer is kept to read the counter. It must
    // not be used once the system has dropped the device.
    Script* script = dev.get();
    in.setDevice(std::move(dev));
    // The feeds made inside poll() show up in this same step, so polling has to come before the
    // queued feeds are applied. In the other order they would arrive one frame late.
    frames();
    EXPECT_EQ(script->polls, 1);
    EXPECT_TRUE(in.keyDown("d"));
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.getTouch(0).fingerId, 0);
    frames();
    EXPECT_TRUE(in.keyUp("d"));
    EXPECT_EQ(script->polls, 2);
}

// ---- analogue controls, bindings and capture ----

TEST_F(InputTest, AnAnalogueControlIsHeldWithHysteresisAndMovesItsAxisInProportion) {
    // The steps share one system and their order matters. A control counts as pressed from 0.5 and
    // stays so until it falls below 0.35, so 0.4 reads as held here because 0.5 came before it.
    // The gap keeps a stick resting near the press point from flickering. The axis follows the
    // level itself and is capped at 1, as 1.5 shows.
    struct Step {
        float level;
        bool held;
        float axis;  // "Horizontal", read at once (no ramp)
    } steps[] = {{0.3f, false, 0.3f}, {0.49f, false, 0.49f}, {0.5f, true, 0.5f}, {0.4f, true, 0.4f},
                 {0.35f, true, 0.35f}, {0.34f, false, 0.34f}, {1.5f, true, 1.f}, {0.f, false, 0.f}};
    for (const Step& st : steps) {
        ASSERT_TRUE(in.setAnalog("pad left stick right", st.level));
        frames();
        EXPECT_EQ(Input::GetKey("pad left stick right"), st.held) << st.level;
        EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), st.axis) << st.level;
        EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), st.axis) << st.level;
    }
    // Keys still ramp; a key and a control together add up to full.
    press("d");
    frames();
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 3.f * kDt, 1e-5f);
    // The ramp alone would stand at 0.1 after this frame. With a control pushed the axis takes its
    // target at once, and the key's 1 plus the control's 0.5 is capped at 1.
    in.setAnalog("pad left stick right", 0.5f);
    frames();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.f);

    std::string why;
    // Analogue feeds are refused for a keyboard key, for a level that is not a number and for an
    // unknown control.
    EXPECT_FALSE(in.setAnalog("w", 1.f, &why));
    EXPECT_NE(why.find("no analogue control"), std::string::npos) << why;
    EXPECT_FALSE(in.setAnalog("pad right trigger", std::nanf(""), &why));
    EXPECT_FALSE(in.setAnalog("pad nothing", 1.f, &why));
}

TEST_F(InputTest, ReboundKeysDriveTheAxesAndButtonsAtOnce) {
    // "k" was free, so nothing is swapped and "w" is left without an action. Gas keeps "up" in its
    // other keyboard slot.
    in.bindings().bind(Bindings::Gas, BindDevice::Keyboard, 0, "k");
    in.bindings().bind(Bindings::Pause, BindDevice::Keyboard, 0, "p");
    press("k");
    press("p");
    frames();
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 1.f);
    EXPECT_TRUE(Input::GetButtonDown("Pause"));
    press("k", false);
    press("p", false);
    press("w");
    press("escape");
    frames();
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0.f) << "w drives nothing now";
    EXPECT_FALSE(Input::GetButton("Pause"));
    EXPECT_TRUE(Input::GetButtonDown("Cancel")) << "the menus' back key is fixed";
}

TEST_F(InputTest, ACapturedPressActsNowhereAndIsHandedOverOnce) {
    in.beginCapture(BindDevice::Keyboard);
    EXPECT_TRUE(in.capturing());
    press("pad y");   // the other device's: acts as ever, and is not taken
    press("return");  // would press the focused control
    frames();
    EXPECT_TRUE(Input::GetButton("TorqShiftUp"));
    // The capture ends by itself with the first fitting press, without a call from the test.
    EXPECT_FALSE(in.capturing());
    EXPECT_FALSE(Input::GetKey("return"));
    EXPECT_FALSE(Input::GetKeyDown("return"));
    EXPECT_FALSE(Input::GetButtonDown("Submit"));
    // Taking the result also clears it, so a second call finds nothing and one press cannot be
    // bound twice.
    EXPECT_EQ(in.takeCaptured(), std::optional<std::string>("return"));
    EXPECT_FALSE(in.takeCaptured()) << "once";
    // Its release is swallowed too; the next press acts.
    press("return", false);
    frames();
    EXPECT_FALSE(Input::GetKeyUp("return"));
    press("return");
    frames();
    EXPECT_TRUE(Input::GetButtonDown("Submit"));

    // A controller capture takes a stick pushed past its press point, not a key.
    in.beginCapture(BindDevice::Controller);
    press("w");
    // 0.2 lies below the press point of 0.5, so the capture goes on waiting; 0.9 crosses it and is
    // taken.
    in.setAnalog("pad left stick up", 0.2f);
    frames();
    EXPECT_TRUE(in.capturing());
    in.setAnalog("pad left stick up", 0.9f);
    frames();
    EXPECT_EQ(in.takeCaptured(), std::optional<std::string>("pad left stick up"));
    EXPECT_FALSE(Input::GetButton("NavUp"));
    // The stick is still at 0.9, yet its level reads 0. Otherwise the push that was just captured
    // would go on to move an axis or the menu focus.
    EXPECT_EQ(in.level("pad left stick up"), 0.f);
    in.beginCapture(BindDevice::Keyboard);
    // A cancelled capture must leave no trace: the next press acts as usual and there is no result
    // to take.
    in.cancelCapture();
    press("q");
    frames();
    EXPECT_TRUE(Input::GetButtonDown("TorqShiftDown"));
    EXPECT_FALSE(in.takeCaptured());
}

}  // namespace
}  // namespace zel

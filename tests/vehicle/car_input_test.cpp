// Driver input: the on-screen buttons' ramp, the button, keyboard and tilt paths, and the drawn
// steering wheel, on hand-set values.
#include "platform/core/world.h"
#include "vehicle/TorqDrivetrain.h"
#include "vehicle/TorqUIController.h"

#include <gtest/gtest.h>

#include <functional>

namespace zel {
namespace {

constexpr float kFrame = 1.f / 60.f;

// One frame by hand, without physics. The step length must be set before any update reads it, and
// starts come before updates so that a new component is ready for its first one.
void frame(World& w) {
    w.time().deltaTime = kFrame;
    w.time().frameCount++;
    w.runStarts();
    w.runUpdate();
    w.endFrame();
}

TEST(CarDriverInput, ButtonRampsUpAndDownInAThirdOfASecond) {
    World w;
    auto& go = w.createObject("gas");
    auto& b = go.AddComponent<TorqUIController>();
    b.onPointerDown({});
    frame(w);
    b.onPointerUp({});
    // Input moves by 3 per second: 3 / 60 = 0.05 a frame, so 20 frames reach 1. Releasing the
    // button does not change the value at once; the next frame brings it down.
    EXPECT_NEAR(b.input, 0.05f, 1e-6f);  // one frame's tap: below the 0.1 of handbrake and boost
    frame(w);
    EXPECT_EQ(b.input, 0.f);
    b.onPointerDown({});
    for (int i = 0; i < 20; ++i) frame(w);
    EXPECT_FLOAT_EQ(b.input, 1.f);
    frame(w);
    EXPECT_FLOAT_EQ(b.input, 1.f);
    b.setEnabled(false);  // disabling resets the button
    EXPECT_EQ(b.input, 0.f);
    EXPECT_FALSE(b.pressing);
}

// One named check on a fresh state. `run` both drives the input path and tests the result.
struct InputCase {
    const char* name;
    std::function<void(TorqCarState&)> run;
};

const InputCase kCases[] = {
    {"a one-frame tap of handbrake and boost stays below their threshold",
     [](TorqCarState& s) {
         // The values are gas, brake, left, right, handbrake, whether there is a boost button, and
         // boost.
         auto e = torq::uiButtonPath(s, {0, 0, 0, 0, 0.05f, true, 0.05f});
         EXPECT_EQ(s.handbrakeInput, 0.f);
         EXPECT_FALSE(s.isBoost);
         EXPECT_EQ(s.boostInput, 1.f);
         EXPECT_EQ(e, torq::BoostEffect::Off);
     }},
    {"while a gear change runs the gas button reads 0, unless boost is held",
     [](TorqCarState& s) {
         s.changingGear = true;
         // The same full gas twice: the running gear change suppresses it first, then a boost of
         // 0.2, above the 0.1 threshold, lets it through.
         torq::uiButtonPath(s, {1, 0, 0, 0, 0, true, 0});
         EXPECT_EQ(s.gasInput, 0.f);
         torq::uiButtonPath(s, {1, 0, 0, 0, 0, true, 0.2f});
         EXPECT_EQ(s.gasInput, 1.f);
     }},
    {"boost at 0.5 forces gas with no extra torque yet; 1.5 at 0.75",
     [](TorqCarState& s) {
         // The torque factor matches twice the button's value but not less than 1: 0.5 gives 1,
         // which adds nothing, and 0.75 gives 1.5.
         auto e = torq::uiButtonPath(s, {0, 0, 0, 0, 0, true, 0.5f});
         EXPECT_EQ(e, torq::BoostEffect::On);
         EXPECT_TRUE(s.isBoost);
         EXPECT_EQ(s.gasInput, 1.f);
         EXPECT_EQ(s.boostInput, 1.f);
         torq::uiButtonPath(s, {0, 0, 0, 0, 0, true, 0.75f});
         EXPECT_FLOAT_EQ(s.boostInput, 1.5f);
     }},
    {"no boost button: no boost effects, boost input untouched",
     [](TorqCarState& s) {
         s.boostInput = 1.2f;
         EXPECT_EQ(torq::uiButtonPath(s, {0, 0, 0, 0, 0, false, 1}), torq::BoostEffect::None);
         EXPECT_EQ(s.boostInput, 1.2f);
     }},
    {"arrows steer only in button mode; handbrake above 0.1 is full",
     [](TorqCarState& s) {
         // Steering is right minus left, 1 - 0.25 = 0.75. In tilt mode the arrows are skipped, so
         // the full left arrow further down leaves 0.75 standing.
         torq::uiButtonPath(s, {0, 0.3f, 0.25f, 1, 0.2f, false, 0});
         EXPECT_FLOAT_EQ(s.steerInput, 0.75f);
         EXPECT_FLOAT_EQ(s.brakeInput, 0.3f);
         EXPECT_EQ(s.handbrakeInput, 1.f);
         s.useAccelerometerForSteer = true;
         torq::uiButtonPath(s, {0, 0, 1, 0, 0, false, 0});
         EXPECT_FLOAT_EQ(s.steerInput, 0.75f);
     }},
    {"the other button kind boosts torque only: no gas override",
     [](TorqCarState& s) {
         torq::lumeButtonPath(s, {0.2f, 0, 0, 0, 0, true, 0.8f});
         EXPECT_FLOAT_EQ(s.gasInput, 0.2f);
         EXPECT_FLOAT_EQ(s.boostInput, 1.5f);
     }},
    {"tilt: half a g at gain 2 is full lock, and more is not clamped here",
     [](TorqCarState& s) {
         s.useAccelerometerForSteer = true;
         // 0.5 times the gain of 2 is 1, and -0.8 gives -1.6. With tilt switched off the step
         // leaves the last value alone.
         torq::tiltStep(s, {0.5f, 0, -1});
         EXPECT_FLOAT_EQ(s.steerInput, 1.f);
         torq::tiltStep(s, {-0.8f, 0, -1});
         EXPECT_FLOAT_EQ(s.steerInput, -1.6f);
         s.useAccelerometerForSteer = false;
         torq::tiltStep(s, {0.3f, 0, -1});
         EXPECT_FLOAT_EQ(s.steerInput, -1.6f);
     }},
    {"keyboard: pedals and steering ease in; reverse axis is the brake; no gas while shifting",
     [](TorqCarState& s) {
         torq::keyboardPath(s, 1, -1, 1, true, kFrame);
         // The first frame covers 10 / 60, a sixth of the way to the target. The 60 frames used
         // later are ample to come within 0.001 of it.
         EXPECT_NEAR(s.gasInput, 10 * kFrame, 1e-6f);
         EXPECT_NEAR(s.steerInput, -10 * kFrame, 1e-6f);
         EXPECT_EQ(s.handbrakeInput, 1.f);
         EXPECT_EQ(s.boostInput, 1.5f);
         for (int i = 0; i < 60; ++i) torq::keyboardPath(s, -1, 0, 0, false, kFrame);
         EXPECT_NEAR(s.brakeInput, 1.f, 1e-3f);
         EXPECT_NEAR(s.gasInput, 0.f, 1e-3f);
         EXPECT_EQ(s.boostInput, 1.f);
         // The gear change holds the gas at 0 although the axis is fully forward.
         s.changingGear = true;
         for (int i = 0; i < 60; ++i) torq::keyboardPath(s, 1, 0, 0, false, kFrame);
         EXPECT_NEAR(s.gasInput, 0.f, 1e-3f);
     }},
};

TEST(CarDriverInput, Paths) {
    for (const InputCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TorqCarState s;
        c.run(s);
    }
}

// The drawn wheel on a 1280 x 720 screen: a 474-pixel square at the bottom left.
struct WheelFixture {
    TorqCarState s;
    std::vector<Touch> touches;
    WheelFixture() { torq::steeringWheelSetup(s, 1280, 720); }
    Vector2 centre() const { return s.steeringWheelWheelCenter; }
    void step() { torq::steeringWheelStep(s, touches, 720, kFrame); }
    // Replaces the whole touch list with finger 3 and runs one step, so any other finger is gone
    // after this call.
    void touch(Vector2 p, TouchPhase ph) {
        touches = {Touch{3, p, {0, 0}, ph}};
        step();
    }
};

TEST(CarDriverInput, SteeringWheelSetUp) {
    WheelFixture f;
    // 1280 / 2.7 is about 474. The rectangle's y counts from the top, 720 - 474 - 30 = 216, while
    // the centre's y counts from the bottom as touches do: 720 - 216 - 237 = 267.
    float side = 1280.f / 2.7f;
    EXPECT_NEAR(f.s.steeringWheelTextureRect.width, side, 1e-3f);
    EXPECT_NEAR(f.s.steeringWheelTextureRect.y, 720 - side - 30, 1e-3f);
    EXPECT_NEAR(f.centre().y, 720 - f.s.steeringWheelTextureRect.y - side / 2, 1e-3f);
}

TEST(CarDriverInput, SteeringWheelTurnsWithTheFingerAndSpringsBack) {
    WheelFixture f;
    Vector2 c = f.centre();
    // Grab above the centre, drag to its left: a quarter turn anticlockwise steers left.
    f.touch(c + Vector2(0, 100), TouchPhase::Began);
    EXPECT_TRUE(f.s.steeringWheelIsTouching);
    EXPECT_EQ(f.s.touchId, 3);
    // From straight above to straight left is 90 degrees, counted positive anticlockwise. Steering
    // is the angle over 180 with the sign turned: -0.5.
    f.touch(c + Vector2(-100, 0), TouchPhase::Moved);
    EXPECT_NEAR(f.s.steeringWheelsteerAngle, 90.f, 1e-3f);
    EXPECT_NEAR(f.s.steerInput, -0.5f, 1e-5f);
    // Within 20 pixels of the centre the wheel does not turn.
    f.touch(c + Vector2(10, -10), TouchPhase::Moved);
    EXPECT_NEAR(f.s.steeringWheelsteerAngle, 90.f, 1e-3f);
    f.touch(c + Vector2(10, -10), TouchPhase::Ended);
    EXPECT_FALSE(f.s.steeringWheelIsTouching);
    // Released at 90 degrees: back at the centre in 0.45 s (27 frames), not before.
    f.touches.clear();
    // The wheel returns at 200 degrees a second, 3.33 a frame. After 26 frames about 3.33 of the
    // 90 degrees remain, and the 27th takes them away.
    for (int i = 0; i < 26; ++i) f.step();
    EXPECT_GT(f.s.steeringWheelsteerAngle, 0.f);
    f.step();
    EXPECT_NEAR(f.s.steeringWheelsteerAngle, 0.f, 1e-3f);
}

TEST(CarDriverInput, SteeringWheelSmallTurnIsZeroedAndSteerKeepsItsValueThatFrame) {
    WheelFixture f;
    f.s.steeringWheelsteerAngle = 1.f;  // less than one frame's 3.33 degrees of return
    f.s.steerInput = 0.25f;
    // An angle smaller than one frame's return is set to 0 so the wheel cannot swing past the
    // centre. Steering still holds 0.25 after this step and follows in the next.
    f.step();
    EXPECT_EQ(f.s.steeringWheelsteerAngle, 0.f);
    EXPECT_EQ(f.s.steerInput, 0.25f);
    f.step();
    EXPECT_EQ(f.s.steerInput, 0.f);
}

TEST(CarDriverInput, SteeringWheelIgnoresTouchesOutsideAndFingersNotHolding) {
    WheelFixture f;
    f.touch({1200, 700}, TouchPhase::Began);  // top right: outside the square
    EXPECT_FALSE(f.s.steeringWheelIsTouching);
    Vector2 c = f.centre();
    f.touch(c + Vector2(0, 100), TouchPhase::Began);
    // Finger 3 holds still while finger 7 lands a quarter turn away. If the wheel followed the new
    // finger it would jump to -90; it must stay at 0.
    f.touches = {Touch{3, c + Vector2(0, 100), {}, TouchPhase::Stationary},
                 Touch{7, c + Vector2(100, 0), {}, TouchPhase::Began}};
    f.step();
    EXPECT_NEAR(f.s.steeringWheelsteerAngle, 0.f, 1e-4f);
    // The same spot reached by the holding finger does turn the wheel.
    f.touch(c + Vector2(100, 0), TouchPhase::Moved);  // clockwise quarter: steer right
    EXPECT_NEAR(f.s.steeringWheelsteerAngle, -90.f, 1e-3f);
    EXPECT_NEAR(f.s.steerInput, 0.5f, 1e-5f);
}

}  // namespace
}  // namespace zel

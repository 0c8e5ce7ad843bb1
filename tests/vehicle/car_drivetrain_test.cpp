// The drivetrain rules on hand-set wheel readings: one table of the edge cases that matter.
#include "vehicle/TorqDrivetrain.h"

#include <gtest/gtest.h>

#include <functional>

namespace zel {
namespace {

// A running six-gear car with flat torque curves (factor 1), at rest, clutch engaged.
TorqCarState runningCar() {
    TorqCarState s;
    // Top speed of gears 0 to 5, the scale for the shift thresholds: from gear 0 the shift up
    // comes at 1.1 x 30 = 33.
    s.gearSpeed = {30, 55, 80, 105, 130, 160};
    // One curve per gear, each constant at 1, so a case reads the plain torque figures unless it
    // puts in a curve of its own.
    for (int i = 0; i < 6; ++i) s.engineTorqueCurve.push_back(EngineTorqueCurve({{0, 1}, {300, 1}}));
    s.engineRunning = true;
    s.fuelInput = 1;
    s.clutchInput = 0;
    // With both ratios at 1 neither side is cut, so only the cases that set a ratio or call
    // updateDifferential see its effect.
    s.differentialRatioLeft = s.differentialRatioRight = 1;
    s.engineRPM = 1000;
    return s;
}

// State, wheels, body reading and last output for one case. Each case gets a fresh one, so it may
// change anything without putting it back.
struct Fixture {
    TorqCarState s = runningCar();
    DriveWheels w;
    BodyReading body;
    EngineOutput out;
    // One fixed step of 0.02 s. Noise defaults to 0 to keep the results exact. Cases that need the
    // clutch, the brakes or the differential call those functions themselves.
    void step(float noise = 0) { out = torq::engineStep(s, w, body, 0.02f, noise); }
    // Body speed giving a controller `speed` of v.
    void atSpeed(float v) {
        // The controller's speed is three times the body's, so atSpeed(30) sets a body velocity of
        // 10.
        body.velocityMagnitude = v / 3.f;
        body.localForwardSpeed = v / 3.f;
        // Matching the last velocity to the new one keeps the jump in speed from counting as a
        // huge acceleration in the next step.
        s.lastVelocity = body.localForwardSpeed;
    }
};

// One row of the table: the name labels a failure, and run sets up the fixture, steps it and
// checks it.
struct Case {
    const char* name;
    std::function<void(Fixture&)> run;
};

const Case kCases[] = {
    {"standstill: the clutch opens fully, the engine idles and no torque reaches the wheels",
     [](Fixture& f) {
         f.s.clutchInput = 0;
         // Five seconds of frames, with the clutch updated before the engine step so that the
         // torque sees the same frame's clutch. The noise flips between -50 and +50, which is why
         // the rpm is allowed 50 either way.
         for (int i = 0; i < 300; ++i) {
             torq::updateClutch(f.s, f.w, 1.f / 60.f);
             f.step(i % 2 ? 50.f : -50.f);
         }
         EXPECT_FLOAT_EQ(f.s.clutchInput, 1.f);
         EXPECT_NEAR(f.s.engineRPM, 1000.f, 50.f);
         EXPECT_TRUE(f.s.engineRunning);
         EXPECT_EQ(f.w.RL.motorTorque, 0.f);
         EXPECT_EQ(f.w.RR.motorTorque, 0.f);
     }},
    {"pedal at rest engages the clutch to a quarter",
     [](Fixture& f) {
         f.s.gasInput = 1;
         // One second of frames is enough for the clutch to settle, starting from 0 with full gas
         // and standing wheels.
         for (int i = 0; i < 60; ++i) torq::updateClutch(f.s, f.w, 1.f / 60.f);
         EXPECT_NEAR(f.s.clutchInput, 0.25f, 1e-4f);
     }},
    {"above the speed limit no drive torque, brakes still act",
     [](Fixture& f) {
         f.s.gasInput = 1;
         f.s.brakeInput = 0.5f;
         // One above the limit of 220; the next case sits one below it, so together they pin the
         // cut-off.
         f.atSpeed(221);
         f.step();
         torq::applyBrakes(f.s, f.w);
         EXPECT_EQ(f.w.RL.motorTorque, 0.f);
         EXPECT_EQ(f.w.RR.motorTorque, 0.f);
         // Half the pedal gives half of the 4000 that a full pedal gives. The limit cuts the drive
         // only.
         EXPECT_FLOAT_EQ(f.w.FL.brakeTorque, 2000.f);
         EXPECT_FLOAT_EQ(f.w.RR.brakeTorque, 2000.f);
     }},
    {"just under the speed limit the torque still flows",
     [](Fixture& f) {
         f.s.gasInput = 1;
         f.atSpeed(219);
         f.step();
         // Full gas with every other factor at 1 leaves the whole 2500. The rear pair is driven by
         // default.
         EXPECT_FLOAT_EQ(f.w.RL.motorTorque, 2500.f);
     }},
    {"a front-left wheel above 3000 rpm cuts drive on a rear-driven car",
     [](Fixture& f) {
         f.s.gasInput = 1;
         // The front-left wheel is not driven here, yet its rpm still counts for the cut.
         f.w.FL.rpm = 3001;
         f.step();
         EXPECT_EQ(f.w.RL.motorTorque, 0.f);
         EXPECT_EQ(f.w.RR.motorTorque, 0.f);
     }},
    {"a rear-left wheel spinning backwards above 3000 rpm cuts drive on a front-driven car",
     [](Fixture& f) {
         f.s._wheelTypeChoise = TorqCarState::FWD;
         f.s.gasInput = 1;
         // The size of the rpm counts, not its sign; a plain "greater than 3000" would miss this
         // wheel.
         f.w.RL.rpm = -3001;
         f.step();
         EXPECT_EQ(f.w.FL.motorTorque, 0.f);
         EXPECT_EQ(f.w.FR.motorTorque, 0.f);
     }},
    {"reverse torque below speed 55, none above",
     [](Fixture& f) {
         f.s.reversing = true;
         f.s.brakeInput = 1;
         f.s.gasInput = 0;
         // The speed is set by hand because motorTorque is called directly, without a step to work
         // it out from the body.
         f.s.speed = 50;
         // In reverse the brake pedal acts as the throttle, and the minus sign drives the wheel
         // backwards. The last argument marks a left wheel.
         EXPECT_FLOAT_EQ(torq::motorTorque(f.s, f.w, f.w.RL, 2500, true), -2500.f);
         f.s.speed = 56;
         EXPECT_EQ(torq::motorTorque(f.s, f.w, f.w.RL, 2500, true), 0.f);
     }},
    {"reverse ignores the torque curve, the boost and the differential",
     [](Fixture& f) {
         f.s.reversing = true;
         f.s.brakeInput = 0.5f;
         f.s.boostInput = 1.5f;
         f.s.differentialRatioLeft = 0.2f;
         f.s.engineTorqueCurve[0] = EngineTorqueCurve({{0, 0.1f}});
         // Only the pedal scales it: 2000 x 0.5 = 1000, backwards. With the curve, boost and ratio
         // as well it would be 2000 x 0.5 x 0.1 x 1.5 x 0.2 = 30.
         EXPECT_FLOAT_EQ(torq::motorTorque(f.s, f.w, f.w.RL, 2000, true), -1000.f);
     }},
    {"the brake pedal turns into reverse only when slow",
     [](Fixture& f) {
         f.s.brakeInput = 1;
         f.atSpeed(30);
         f.step();
         EXPECT_FALSE(f.s.reversing);
         // A body speed of 0.5, slow enough for the held brake pedal to change over to reverse.
         f.atSpeed(0.5f * 3);
         f.step();
         EXPECT_TRUE(f.s.reversing);
     }},
    {"without auto-reverse the driver releases the brake before reversing",
     [](Fixture& f) {
         f.s.autoReverse = false;
         f.s.canGoReverseNow = false;
         f.s.brakeInput = 1;
         f.atSpeed(15);  // braking while rolling forwards
         f.step();
         EXPECT_FALSE(f.s.canGoReverseNow);
         f.atSpeed(0);  // stopped, brake still held: no reverse yet
         // Two steps with the brake held show that waiting at a standstill does not unlock
         // reverse; only letting go does.
         f.step();
         f.step();
         EXPECT_FALSE(f.s.reversing);
         f.s.brakeInput = 0;  // released at low speed
         // This step only grants the permission. Reverse itself starts when the brake is pressed
         // again.
         f.step();
         EXPECT_TRUE(f.s.canGoReverseNow);
         f.s.brakeInput = 1;
         f.step();
         EXPECT_TRUE(f.s.reversing);
     }},
    {"handbrake brakes the rear at 1.25 x brake even with the foot brake, the front keeps its torque",
     [](Fixture& f) {
         // Odd marker values: if the handbrake wrote to the front wheels at all, even a zero, the
         // checks below would notice.
         f.w.FL.brakeTorque = 123;
         f.w.FR.brakeTorque = 456;
         f.s.handbrakeInput = 1;
         f.s.brakeInput = 1;
         // Without the handbrake a slip this large would make ABS release the wheel and give 0 in
         // place of 4000 x 1.25 = 5000.
         f.w.RL.forwardSlip = 0.9f;  // ABS is off while the handbrake is pulled
         torq::applyBrakes(f.s, f.w);
         EXPECT_FLOAT_EQ(f.w.RL.brakeTorque, 5000.f);
         EXPECT_FLOAT_EQ(f.w.RR.brakeTorque, 5000.f);
         EXPECT_FLOAT_EQ(f.w.FL.brakeTorque, 123.f);
         EXPECT_FLOAT_EQ(f.w.FR.brakeTorque, 456.f);
     }},
    {"a brake input of exactly 0.1 leaves every brake torque as it was",
     [](Fixture& f) {
         // Four different values, so that a wheel overwritten or mixed up with another shows. At
         // 0.1 the input neither brakes nor releases, and the old torque stays; at 0.05 it is
         // released to 0.
         f.w.FL.brakeTorque = 1;
         f.w.FR.brakeTorque = 2;
         f.w.RL.brakeTorque = 3;
         f.w.RR.brakeTorque = 4;
         f.s.brakeInput = 0.1f;
         torq::applyBrakes(f.s, f.w);
         EXPECT_EQ(f.w.FL.brakeTorque, 1.f);
         EXPECT_EQ(f.w.FR.brakeTorque, 2.f);
         EXPECT_EQ(f.w.RL.brakeTorque, 3.f);
         EXPECT_EQ(f.w.RR.brakeTorque, 4.f);
         f.s.brakeInput = 0.05f;
         torq::applyBrakes(f.s, f.w);
         EXPECT_EQ(f.w.RR.brakeTorque, 0.f);
     }},
    {"ABS releases a locked wheel; reversing releases all brakes",
     [](Fixture& f) {
         f.s.brakeInput = 1;
         // ABS goes by the size of the slip, so a negative one counts too. It works wheel by
         // wheel: the front-left keeps its full 4000.
         f.w.FR.forwardSlip = -0.4f;
         torq::applyBrakes(f.s, f.w);
         EXPECT_EQ(f.w.FR.brakeTorque, 0.f);
         EXPECT_FLOAT_EQ(f.w.FL.brakeTorque, 4000.f);
         // The pedal is still fully down, but it now drives the car backwards, so the brakes have
         // to let go.
         f.s.reversing = true;
         torq::applyBrakes(f.s, f.w);
         EXPECT_EQ(f.w.FL.brakeTorque, 0.f);
     }},
    {"AWD with default figures puts 1250 on each wheel",
     [](Fixture& f) {
         f.s._wheelTypeChoise = TorqCarState::AWD;
         f.s.gasInput = 1;
         f.step();
         // Half of the 2500 that each driven wheel gets on a rear-driven car.
         EXPECT_FLOAT_EQ(f.w.FL.motorTorque, 1250.f);
         EXPECT_FLOAT_EQ(f.w.FR.motorTorque, 1250.f);
         EXPECT_FLOAT_EQ(f.w.RL.motorTorque, 1250.f);
         EXPECT_FLOAT_EQ(f.w.RR.motorTorque, 1250.f);
     }},
    {"extra rear wheels are driven with the full torque, or not at all when switched off",
     [](Fixture& f) {
         f.s.gasInput = 1;
         f.w.extra.resize(2);
         f.step();
         EXPECT_FLOAT_EQ(f.w.extra[1].motorTorque, 2500.f);
         f.s.applyEngineTorqueToExtraRearWheelColliders = false;
         // Cleared by hand, so the check shows that the step adds no torque, not that it removes
         // an old one.
         f.w.extra[1].motorTorque = 0;
         f.step();
         EXPECT_EQ(f.w.extra[1].motorTorque, 0.f);
     }},
    {"gas, boost, clutch and the gear's curve scale the torque",
     [](Fixture& f) {
         f.s.gasInput = 0.5f;
         f.s.boostInput = 1.5f;
         f.s.clutchInput = 0.5f;
         f.s.currentGear = 2;
         // A sloping curve read at speed 50, half way to its key at 100, gives 0.5. Gas 0.5,
         // half-open clutch 0.5, boost 1.5 and curve 0.5 make 2000 into 375.
         f.s.engineTorqueCurve[2] = EngineTorqueCurve({{0, 0.f}, {100, 1.f}});
         f.s.speed = 50;
         EXPECT_FLOAT_EQ(torq::motorTorque(f.s, f.w, f.w.RR, 2000, false), 2000 * 0.5f * 0.5f * 1.5f * 0.5f);
     }},
    {"differential: the faster wheel keeps full torque, the slower one is cut",
     [](Fixture& f) {
         f.w.RR.rpm = 100;
         // Wheel speeds are compared by size: 100 against 50 differ by 50, where signed values
         // would differ by 150.
         f.w.RL.rpm = -50;
         torq::updateDifferential(f.s, f.w);
         EXPECT_FLOAT_EQ(f.s.differentialDifference, 50.f);
         EXPECT_FLOAT_EQ(f.s.differentialRatioRight, 1.f);
         EXPECT_NEAR(f.s.differentialRatioLeft, 0.7f, 1e-6f);
     }},
    {"differential: the front pair on a front-driven car; standing wheels give full torque",
     [](Fixture& f) {
         f.s._wheelTypeChoise = TorqCarState::FWD;
         // All wheels stand at 0 rpm here, the case where there is no speed to compare.
         torq::updateDifferential(f.s, f.w);
         EXPECT_EQ(f.s.differentialRatioLeft, 1.f);
         EXPECT_EQ(f.s.differentialRatioRight, 1.f);
         f.w.FL.rpm = 100;
         f.w.FR.rpm = 50;
         // Were the rear pair read by mistake, the difference would be 1000 instead of 50.
         f.w.RL.rpm = 1000;  // rear pair not looked at
         torq::updateDifferential(f.s, f.w);
         EXPECT_NEAR(f.s.differentialRatioRight, 0.7f, 1e-6f);
         EXPECT_FLOAT_EQ(f.s.differentialRatioLeft, 1.f);
     }},
    {"differential switched off: both ratios are 1",
     [](Fixture& f) {
         f.s.useDifferential = false;
         f.w.RR.rpm = 500;
         f.w.RL.rpm = 10;
         torq::updateDifferential(f.s, f.w);
         EXPECT_EQ(f.s.differentialRatioLeft, 1.f);
         EXPECT_EQ(f.s.differentialRatioRight, 1.f);
     }},
    {"an airborne wheel: zero slip, so traction control never cuts it; camber -2 right, +2 left",
     [](Fixture& f) {
         f.s.gasInput = 1;
         f.w.RL.grounded = false;
         f.w.RL.forwardSlip = 0;
         f.w.RR.grounded = true;
         // The grounded rear-right wheel slips enough to lose all its torque, while its airborne
         // partner keeps the full 2500.
         f.w.RR.forwardSlip = 0.5f;
         f.step();
         EXPECT_FLOAT_EQ(f.w.RL.motorTorque, 2500.f);
         EXPECT_EQ(f.w.RR.motorTorque, 0.f);
         EXPECT_FLOAT_EQ(torq::camberAngle(0, false), -2.f);
         EXPECT_FLOAT_EQ(torq::camberAngle(0, true), 2.f);
         // A straight line through -2 at 0 and 0 at 3750 would reach 2.8 here, so the angle is
         // held at 2. The left side mirrors the right.
         EXPECT_FLOAT_EQ(torq::camberAngle(9000, false), 2.f);
         EXPECT_FLOAT_EQ(torq::camberAngle(3750, true), 0.f);
     }},
    {"steering limit is 40 at rest, 23 at speed 40, 6 at 80 and above",
     [](Fixture& f) {
         f.atSpeed(0);
         f.step();
         EXPECT_FLOAT_EQ(f.s.steerAngle, 40.f);
         f.atSpeed(40);
         f.step();
         // Speed 40 is half way to 80, so the limit is half way from 40 to 6: 40 - 34 x 0.5 = 23.
         EXPECT_NEAR(f.s.steerAngle, 23.f, 1e-4f);
         // Steering input beyond -1 is held at -1; otherwise the angle would be -46.
         f.s.steerInput = -2;
         EXPECT_NEAR(torq::frontSteerAngle(f.s), -23.f, 1e-4f);
         f.atSpeed(150);
         f.step();
         EXPECT_FLOAT_EQ(f.s.steerAngle, 6.f);
     }},
    {"the engine stalls below half the idle rpm and stays off",
     [](Fixture& f) {
         f.s.engineRPM = 100;
         f.s.clutchInput = 0;
         f.step();
         EXPECT_FALSE(f.s.engineRunning);
         EXPECT_EQ(f.s.fuelInput, 0.f);
         f.s.gasInput = 1;
         // Four seconds of full gas do not restart a stalled engine, and its rpm runs down to
         // nearly 0.
         for (int i = 0; i < 200; ++i) f.step();
         EXPECT_FALSE(f.s.engineRunning);
         EXPECT_EQ(f.w.RL.motorTorque, 0.f);
         EXPECT_LT(f.s.engineRPM, 1.f);
     }},
    {"no stall while starting or when stalling is off",
     [](Fixture& f) {
         f.s.engineRPM = 100;
         // A starting engine passes through low rpm on its way up, so the stall rule must not
         // apply to it.
         f.s.engineStarting = true;
         f.step();
         EXPECT_TRUE(f.s.engineRunning);
         f.s.engineStarting = false;
         f.s.canEngineStall = false;
         f.step();
         EXPECT_TRUE(f.s.engineRunning);
     }},
    {"automatic gearbox: up above 1.1 x the gear's top speed when rolling forwards, down below 0.9 x the lower one",
     [](Fixture& f) {
         f.s.speed = 33;
         // The result is the gear to change to, or -1 for no change. The second argument is the
         // forward speed: at 0, as with wheels spinning on the spot, the box does not shift up.
         EXPECT_EQ(torq::automaticShiftTarget(f.s, 10), 1);
         EXPECT_EQ(torq::automaticShiftTarget(f.s, 0), -1);
         f.s.changingGear = true;
         EXPECT_EQ(torq::automaticShiftTarget(f.s, 10), -1);
         f.s.changingGear = false;
         f.s.currentGear = 5;
         f.s.speed = 300;
         EXPECT_EQ(torq::automaticShiftTarget(f.s, 10), -1);  // top gear
         f.s.currentGear = 2;
         // Gear 1 tops out at 55, so the shift down comes below 0.9 x 55 = 49.5: 49 shifts and 50
         // stays.
         f.s.speed = 49;
         EXPECT_EQ(torq::automaticShiftTarget(f.s, 10), 1);
         f.s.speed = 50;
         EXPECT_EQ(torq::automaticShiftTarget(f.s, 10), -1);
     }},
    {"wheel damping is 5 with the gas released and 0 at full gas",
     [](Fixture& f) {
         f.step();
         EXPECT_FLOAT_EQ(f.out.wheelDampingRate, 5.f);
         f.s.gasInput = 1;
         f.step();
         EXPECT_FLOAT_EQ(f.out.wheelDampingRate, 0.f);
     }},
    {"body drag follows the forward acceleration, angular drag the speed",
     [](Fixture& f) {
         f.atSpeed(0);
         // Set after atSpeed(0), which left the last velocity at 0: (0.1 - 0) / 0.02 = 5.
         f.body.localForwardSpeed = 0.1f;  // 5 m/s² over one step
         f.body.velocityMagnitude = 0.1f;
         f.step();
         EXPECT_NEAR(f.s.acceleration, 5.f, 1e-4f);
         EXPECT_NEAR(f.out.drag, 0.1f, 1e-6f);
         f.atSpeed(110);
         f.step();
         EXPECT_FLOAT_EQ(f.out.angularDrag, 0.5f);
     }},
};

TEST(CarDrivetrain, EdgeCases) {
    // The checks inside a case do not end the test, so one failing row leaves the others to run;
    // the trace tells which row it was.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.run(f);
    }
}

TEST(CarDrivetrain, SurfacesAndCentreOfMass) {
    // The result divides the tyre's grip: 3 for grass, 2 for sand, 1 for other surfaces. With the
    // last argument true an unmatched surface gives 0 instead.
    EXPECT_EQ(torq::surfaceDivider("TorqGrassPhysics (Instance)", "TorqGrassPhysics", "TorqSandPhysics", false), 3);
    EXPECT_EQ(torq::surfaceDivider("TorqSandPhysics (Instance)", "TorqGrassPhysics", "TorqSandPhysics", false), 2);
    EXPECT_EQ(torq::surfaceDivider("Asphalt (Instance)", "TorqGrassPhysics", "TorqSandPhysics", true), 0);
    EXPECT_EQ(torq::surfaceDivider("Asphalt (Instance)", "TorqGrassPhysics", "TorqSandPhysics", false), 1);
    // A missing material never matches, not even the bare suffix.
    EXPECT_EQ(torq::surfaceDivider(" (Instance)", "", "", false), 1);
    // Only the copy of that very material: not a longer name sharing its start, nor the shared original.
    EXPECT_EQ(torq::surfaceDivider("TorqGrassPhysicsWet (Instance)", "TorqGrassPhysics", "TorqSandPhysics", false), 1);
    EXPECT_EQ(torq::surfaceDivider("TorqGrassPhysics", "TorqGrassPhysics", "TorqSandPhysics", false), 1);
    EXPECT_EQ(torq::surfaceDivider("TorqSandPhysics (Instance) ", "TorqGrassPhysics", "TorqSandPhysics", false), 1);
    EXPECT_EQ(torq::terrainDivider(0.2f, 0.3f, 0.4f), 0);
    EXPECT_EQ(torq::terrainDivider(0.2f, 0.3f, 0.6f), 3);
    // Grass keeps a third of the grip, reached over a fraction of a second.
    float k = 2;
    // Fifty steps of 0.02 s make one second, in which the stiffness eases from 2 towards 2 / 3
    // rather than jumping there.
    for (int i = 0; i < 50; ++i) k = torq::nextStiffness(k, 2, 3, 0.02f);
    EXPECT_NEAR(k, 2.f / 3.f, 1e-2f);
    Vector3 com = torq::centreOfMass({0.1f, 0.2f, 0.3f}, -0.4f, 60, {2, 1, 1});
    // The offset is scaled by the body's scale on this axis: 0.1 x 2 = 0.2.
    EXPECT_NEAR(com.x, 0.2f, 1e-6f);
    EXPECT_NEAR(com.y, -0.1f, 1e-6f);
    EXPECT_NEAR(com.z, 0.3f, 1e-6f);
}

TEST(CarDrivetrain, TorqueCurveField) {
    struct Ctx : ReadContext {
        // A curve refers to no game objects, so the context the reader asks for can resolve
        // everything to null.
        GameObject* resolve(const nlohmann::json&) override { return nullptr; }
    } ctx;
    EngineTorqueCurve c;
    FieldTraits<EngineTorqueCurve>::read(c, nlohmann::json::parse("[[0, 0.5], [40, 1], [60, 0.2]]"), ctx);
    // Half way between the keys at 0 and 40, so half way between 0.5 and 1. Past the last key the
    // curve holds its last value.
    EXPECT_FLOAT_EQ(c.evaluate(20), 0.75f);
    EXPECT_FLOAT_EQ(c.evaluate(100), 0.2f);
    // Keys must come in rising order and each needs both a position and a value; bad data throws
    // instead of loading a broken curve.
    EXPECT_THROW(FieldTraits<EngineTorqueCurve>::read(c, nlohmann::json::parse("[[10, 1], [5, 1]]"), ctx), FieldError);
    EXPECT_THROW(FieldTraits<EngineTorqueCurve>::read(c, nlohmann::json::parse("[[10]]"), ctx), FieldError);
    WriteContext w;
    EXPECT_EQ(FieldTraits<EngineTorqueCurve>::write(EngineTorqueCurve({{0, 1}}), w).dump(), "[[0.0,1.0]]");
}

}  // namespace
}  // namespace zel

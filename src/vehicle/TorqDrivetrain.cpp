/*
 * Models the drivetrain and the driver's controls on plain state. The input paths set pedals and
 * steering in TorqCarState; engineStep turns them into engine speed and motor torques, and
 * applyBrakes sets the brake torques, both left in DriveWheels. updateClutch and
 * updateDifferential write the clutch and ratios that motorTorque reads, so the call order decides
 * whether a step uses fresh values or those of the step before. The top part reads and writes the
 * torque curves as JSON.
 */
#include "vehicle/TorqDrivetrain.h"

#include "platform/physics/physic_material.h"

#include <cmath>

namespace zel {

using mathf::Clamp;
using mathf::Clamp01;
using mathf::Lerp;

// ---- Torque curve field ----

namespace {
Keyframe readKey(const nlohmann::json& k) {
    Keyframe key;
    auto num = [](const nlohmann::json& v) {
        if (!v.is_number()) throw FieldError("torque curve keys hold numbers");
        return zel::detail::toFloat(v);
    };
    if (k.is_array()) {
        // Three numbers are refused because a lone tangent would not say which side it belongs to.
        if (k.size() != 2 && k.size() != 4)
            throw FieldError("a torque curve key is [speed, factor] or [speed, factor, inTangent, outTangent]");
        key.time = num(k[0]);
        key.value = num(k[1]);
        if (k.size() == 4) {
            key.inTangent = num(k[2]);
            key.outTangent = num(k[3]);
            key.interpolation = Interpolation::Hermite;
        }
    } else if (k.is_object()) {
        if (!k.contains("time") || !k.contains("value")) throw FieldError("a torque curve key needs time and value");
        key.time = num(k["time"]);
        key.value = num(k["value"]);
        // One tangent is enough to make the key Hermite; the one left out becomes 0.
        if (k.contains("inTangent") || k.contains("outTangent")) {
            key.inTangent = k.contains("inTangent") ? num(k["inTangent"]) : 0.f;
            key.outTangent = k.contains("outTangent") ? num(k["outTangent"]) : 0.f;
            key.interpolation = Interpolation::Hermite;
        }
    } else {
        throw FieldError("a torque curve key is a list or an object");
    }
    // A NaN time would also slip through the order test in read(), since every comparison with it
    // is false.
    if (!std::isfinite(key.time) || !std::isfinite(key.value)) throw FieldError("torque curve keys must be finite");
    return key;
}
}  // namespace

void FieldTraits<EngineTorqueCurve>::read(EngineTorqueCurve& v, const nlohmann::json& j, ReadContext&) {
    // Takes a bare list or an object with "keys"; an object without them fails the array test
    // below.
    const nlohmann::json& keys = j.is_object() && j.contains("keys") ? j["keys"] : j;
    if (!keys.is_array()) detail::wrongType("a list of torque curve keys", j);
    std::vector<Keyframe> out;
    for (size_t i = 0; i < keys.size(); ++i) {
        try {
            out.push_back(readKey(keys[i]));
        } catch (const FieldError& e) {
            // Adds the index, so the message tells which key of the curve is wrong.
            throw FieldError("key " + std::to_string(i) + ": " + e.what());
        }
        // Equal speeds are allowed: 0, 50, 50 passes and 0, 50, 40 does not.
        if (i > 0 && out[i].time < out[i - 1].time)
            throw FieldError("key " + std::to_string(i) + ": torque curve keys must be in speed order");
    }
    // Assigned only after every key has passed, so a failed read leaves the old curve in place.
    v = EngineTorqueCurve(std::move(out));
}

nlohmann::json FieldTraits<EngineTorqueCurve>::write(const EngineTorqueCurve& v, WriteContext&) {
    nlohmann::json a = nlohmann::json::array();
    for (const Keyframe& k : v.keys()) {
        // Mirrors readKey: four numbers bring the tangents back as Hermite, two leave the default
        // interpolation.
        if (k.interpolation == Interpolation::Hermite) a.push_back({k.time, k.value, k.inTangent, k.outTangent});
        else a.push_back({k.time, k.value});
    }
    return a;
}

namespace torq {

float frontWheelSpeed(const DriveWheels& w) {
    // The absolute value is taken after adding, so front wheels spinning opposite ways cancel out.
    // Two wheels at 650 rpm with radius 0.5 give 325 / 3.25 = 100.
    return std::fabs(w.FL.rpm * w.FL.radius + w.FR.rpm * w.FR.radius) * 0.5f / 3.25f;
}

float gearTopSpeed(const TorqCarState& s, int gear) {
    // Callers treat 0 as "no gear speeds known" and test for it before dividing.
    if (s.gearSpeed.empty()) return 0.f;
    gear = Clamp(gear, 0, static_cast<int>(s.gearSpeed.size()) - 1);
    return s.gearSpeed[static_cast<size_t>(gear)];
}

float gearTorqueFactor(const TorqCarState& s, int gear, float speed) {
    if (s.engineTorqueCurve.empty()) return 0.f;
    // A gear outside the list uses the nearest curve. With no curves at all the factor is 0 and
    // the car has no forward drive.
    gear = Clamp(gear, 0, static_cast<int>(s.engineTorqueCurve.size()) - 1);
    return s.engineTorqueCurve[static_cast<size_t>(gear)].evaluate(speed);
}

float motorTorque(const TorqCarState& s, const DriveWheels& w, const DriveWheel& wheel, float t, bool left) {
    float u = t;
    // Each of these tests cuts the torque completely. The negated form also cuts it when the speed
    // is NaN, and the rpm limit looks at the left wheels whichever wheel is being driven.
    if (!(s.speed <= s.maxspeed && std::fabs(w.FL.rpm) <= 3000.f && std::fabs(w.RL.rpm) <= 3000.f && s.engineRunning))
        u = 0;
    if (s.reversing && s.speed > 55.f) u = 0;
    if (!s.engineRunning) u = 0;
    // Slip only counts on the ground, so a wheel in the air keeps its torque.
    if (s.ASR && wheel.grounded && std::fabs(wheel.forwardSlip) > 0.35f) u = 0;
    if (!s.reversing) {
        float ratio = left ? s.differentialRatioLeft : s.differentialRatioRight;
        // Gas 0.8 with a ratio of 0.5 gives 0.4. Boost is multiplied in outside the clamp, so it
        // can lift the torque above the engine's normal full value.
        float factor = Clamp01(s.gasInput * s.fuelInput * ratio);
        return u * (1.f - s.clutchInput) * factor * s.boostInput * gearTorqueFactor(s, s.currentGear, s.speed);
    }
    // In reverse the brake pedal is the throttle and the minus sign turns the wheels backwards;
    // gear curve, differential and boost play no part.
    return -(u * (1.f - s.clutchInput) * s.brakeInput);
}

EngineOutput engineStep(TorqCarState& s, DriveWheels& w, const BodyReading& body, float step, float noise) {
    EngineOutput out;
    s.acceleration = 0;
    s.speed = body.velocityMagnitude * 3.f;
    // A zero step leaves the acceleration at 0 instead of dividing by it. lastVelocity must be
    // updated after this line.
    if (step > 0) s.acceleration = (body.localForwardSpeed - s.lastVelocity) / step;
    s.lastVelocity = body.localForwardSpeed;
    // Only speeding up adds drag: an acceleration of 2.5 gives 0.05, 5 or more gives 0.1, and
    // slowing down gives 0.
    out.drag = Clamp(s.acceleration / 50.f, 0.f, 0.1f);
    out.angularDrag = s.maxspeed > 0 ? Clamp(s.speed / s.maxspeed, 0.f, 1.f) : 1.f;
    s.steerAngle = Lerp(s.defSteerAngle, s.highspeedsteerAngle,
                        s.highspeedsteerAngleAtspeed > 0 ? s.speed / s.highspeedsteerAngleAtspeed : 1.f);

    float wheelSpeed = frontWheelSpeed(w);
    float top = gearTopSpeed(s, s.currentGear) * 1.25f;
    // With limits 1000 and 7000 in gear 0, wheels at half of top give a value halfway from -1000
    // to 7000, which is 3000, and the next sum makes it 4000 rpm.
    float geared = Lerp(0.f - s.minEngineRPM * static_cast<float>(s.currentGear + 1), s.maxEngineRPM,
                        top > 0 ? wheelSpeed / top : 1.f);
    float pedal = s.reversing ? s.brakeInput : s.gasInput;
    // The clutch blends wheel-driven revs with pedal-driven ones. Fully pressed it also holds the
    // engine at minEngineRPM; released, that floor is 0 and slow wheels can drag the engine down
    // to a stall.
    float target = Clamp((geared + s.minEngineRPM) * (1.f - s.clutchInput) + s.maxEngineRPM * pedal * s.clutchInput,
                         s.minEngineRPM * s.clutchInput, s.maxEngineRPM);
    // fuelInput still holds the value of the previous step here. At 0 it pulls the target, noise
    // included, down to 0.
    s.engineRPM = Lerp(s.engineRPM, (target + noise) * s.fuelInput, 2.f * step);
    // The engine dies below half its minimum revs, except while the starter is running.
    if (s.engineRPM < s.minEngineRPM * 0.5f && !s.engineStarting && s.canEngineStall) s.engineRunning = false;
    s.fuelInput = s.engineRunning ? 1.f : 0.f;

    // Uses canGoReverseNow as the last step left it, since the flag is updated below. For an AI
    // car reversing is left untouched.
    if (!s.AIController) s.reversing = s.brakeInput > 0.1f && body.localForwardSpeed < 1.f && s.canGoReverseNow;
    if (s.autoReverse) {
        s.canGoReverseNow = true;
    } else if (s.brakeInput < 0.1f && s.speed < 5.f) {
        s.canGoReverseNow = true;
    } else if (s.brakeInput > 0.f && body.localForwardSpeed > 1.f) {
        s.canGoReverseNow = false;
    }

    // Lifting off slows the wheels: gas 0 gives 5, gas 0.4 gives 3 and full gas 0.
    out.wheelDampingRate = Lerp(5.f, 0.f, s.gasInput);

    // Only the driven wheels are written; in FWD and RWD the other axle keeps the motorTorque it
    // had. AWD halves the torque so that both axles together get the same engine torque.
    switch (s._wheelTypeChoise) {
        case TorqCarState::FWD:
            w.FL.motorTorque = motorTorque(s, w, w.FL, s.engineTorque, true);
            w.FR.motorTorque = motorTorque(s, w, w.FR, s.engineTorque, false);
            break;
        case TorqCarState::RWD:
            w.RL.motorTorque = motorTorque(s, w, w.RL, s.engineTorque, true);
            w.RR.motorTorque = motorTorque(s, w, w.RR, s.engineTorque, false);
            break;
        case TorqCarState::AWD:
            w.FL.motorTorque = motorTorque(s, w, w.FL, s.engineTorque * 0.5f, true);
            w.RL.motorTorque = motorTorque(s, w, w.RL, s.engineTorque * 0.5f, true);
            w.FR.motorTorque = motorTorque(s, w, w.FR, s.engineTorque * 0.5f, false);
            w.RR.motorTorque = motorTorque(s, w, w.RR, s.engineTorque * 0.5f, false);
            break;
    }
    if (s.applyEngineTorqueToExtraRearWheelColliders) {
        for (DriveWheel& e : w.extra) e.motorTorque = motorTorque(s, w, e, s.engineTorque, true);
    }
    return out;
}

namespace {
void setBrake(const TorqCarState& s, DriveWheel& wheel, float torque) {
    // Releases a wheel that slips too far so it can grip again. A pulled handbrake switches this
    // off, as it is meant to lock the rear wheels.
    if (s.ABS && s.handbrakeInput < 0.1f && std::fabs(wheel.forwardSlip) > 0.35f) torque = 0;
    wheel.brakeTorque = torque;
}
}  // namespace

void applyBrakes(const TorqCarState& s, DriveWheels& w) {
    // The handbrake acts on the rear wheels and returns before the foot brake, so the front wheels
    // keep their last brake torque.
    if (s.handbrakeInput > 0.1f) {
        setBrake(s, w.RL, s.handbrakeInput * s.brake * 1.25f);
        setBrake(s, w.RR, s.handbrakeInput * s.brake * 1.25f);
        return;
    }
    float all;
    // While reversing, the pedal drives the car, so the brakes must be off.
    if (s.brakeInput > 0.1f) all = s.reversing ? 0.f : s.brakeInput * s.brake;
    else if (s.brakeInput < 0.1f) all = 0.f;
    else return;  // exactly 0.1: every brake keeps its torque
    for (DriveWheel* wh : {&w.FL, &w.FR, &w.RL, &w.RR}) setBrake(s, *wh, all);
}

void updateDifferential(TorqCarState& s, const DriveWheels& w) {
    if (!s.useDifferential) {
        s.differentialRatioLeft = s.differentialRatioRight = 1.f;
        return;
    }
    // AWD takes the rear pair, as RWD does.
    const DriveWheel& l = s._wheelTypeChoise == TorqCarState::FWD ? w.FL : w.RL;
    const DriveWheel& r = s._wheelTypeChoise == TorqCarState::FWD ? w.FR : w.RR;
    float R = std::fabs(r.rpm), L = std::fabs(l.rpm);
    s.differentialDifference = Clamp(R - L, -50.f, 50.f);
    if (R + L <= 0.f) {  // both standing: the division would give +infinity, which clamps to 1
        s.differentialRatioLeft = s.differentialRatioRight = 1.f;
        return;
    }
    // With right 110 and left 90 rpm the difference is 20: right gets 225 / 200, clamped to 1, and
    // left 185 / 200 = 0.925. The added 5 keeps nearly equal wheels both at 1.
    s.differentialRatioRight = Clamp01((s.differentialDifference + R + L + 5.f) / (R + L));
    s.differentialRatioLeft = Clamp01((R + L + 5.f - s.differentialDifference) / (R + L));
}

// Moves clutchInput towards a target, where 1 is fully pressed and 0 passes the full drive.
void updateClutch(TorqCarState& s, const DriveWheels& w, float dt) {
    float first = gearTopSpeed(s, 0);
    float target, rate;
    if (s.speed <= first) {
        if (s.handbrakeInput >= 0.1f) {
            target = 1.f;
            rate = 10.f;
        } else {
            float a = Lerp(0.25f, 0.f, first > 0 ? frontWheelSpeed(w) / first : 1.f);
            float pedal = s.reversing ? s.brakeInput : s.gasInput;
            // No pedal presses the clutch, so the engine is not dragged down at a standstill.
            // Standing still, half pedal aims at 0.625 and full pedal at 0.25, which falls to 0 as
            // first gear's top speed nears.
            target = Lerp(1.f, a, pedal);
            rate = 50.f;
        }
    } else {
        // Above first gear's speed only a gear change opens the clutch.
        target = s.changingGear ? 1.f : 0.f;
        rate = 10.f;
    }
    s.clutchInput = Clamp01(Lerp(s.clutchInput, target, rate * dt));
}

int automaticShiftTarget(const TorqCarState& s, float frontLeftRpm) {
    // If the current gear tops out at 100, the shift up comes at 110 and the shift back only below
    // 90. This gap keeps the box from hunting between two gears. -1 means no shift.
    if (s.currentGear < s.totalGears - 1 && !s.changingGear && s.speed >= gearTopSpeed(s, s.currentGear) * 1.1f &&
        frontLeftRpm > 0)
        return s.currentGear + 1;
    if (s.currentGear >= 1 && !s.changingGear && s.speed < gearTopSpeed(s, s.currentGear - 1) * 0.9f)
        return s.currentGear - 1;
    return -1;
}

float frontSteerAngle(const TorqCarState& s) {
    // The absolute value keeps the limits in order for a negative steerAngle. Input beyond 1,
    // which tilt steering can give, stops at the full angle.
    float lim = std::fabs(s.steerAngle);
    return Clamp(s.steerAngle * s.steerInput, -lim, lim);
}

float camberAngle(float hitForce, bool leftSide) {
    // No force gives -2, 3750 gives 0 and 7500 gives 2; the left side is mirrored.
    float c = Lerp(-2.f, 2.f, hitForce / 7500.f);
    return leftSide ? -c : c;
}

int surfaceDivider(const std::string& hitMaterialName, const std::string& grassName, const std::string& sandName,
                   bool hitTaggedContBounds) {
    // Grass is tested before sand and the tag last, so a tagged collider with a grass material
    // still gives 3. An empty name is skipped, and any other surface gives 1.
    if (!grassName.empty() && PhysicMaterial::isInstanceOf(hitMaterialName, grassName)) return 3;
    if (!sandName.empty() && PhysicMaterial::isInstanceOf(hitMaterialName, sandName)) return 2;
    if (hitTaggedContBounds) return 0;
    return 1;
}

int terrainDivider(float layer0, float layer1, float layer2) {
    // A layer must cover more than half to count; an even mix gives 0.
    if (layer0 > 0.5f) return 1;
    if (layer1 > 0.5f) return 2;
    if (layer2 > 0.5f) return 3;
    return 0;
}

Vector3 centreOfMass(const Vector3& comLocal, float frontLeftLocalY, float speed, const Vector3& carScale) {
    // The height moves from comLocal.y towards the front-left wheel's with speed, reaching the
    // midpoint at 60.
    return {comLocal.x * carScale.x, Lerp(comLocal.y, frontLeftLocalY, speed / 120.f) * carScale.y,
            comLocal.z * carScale.z};
}

// ---- Driver input ----

namespace {
void commonButtons(TorqCarState& s, const ButtonValues& b) {
    // No gas reaches the engine during a gear change.
    s.gasInput = s.changingGear ? 0.f : b.gas;
    s.brakeInput = b.brake;
    // Tilt and the on-screen wheel set steerInput themselves, and the buttons must not overwrite
    // it.
    if (!s.useAccelerometerForSteer && !s.steeringWheelControl) s.steerInput = b.right - b.left;
    s.handbrakeInput = b.handbrake > 0.1f ? 1.f : 0.f;
}
}  // namespace

BoostEffect uiButtonPath(TorqCarState& s, const ButtonValues& b) {
    commonButtons(s, b);
    if (!b.hasBoost) return BoostEffect::None;
    // A button value up to 0.5 leaves the factor at 1, 0.6 gives 1.2, and 0.75 or more gives 1.5.
    s.boostInput = Clamp(2.f * b.boost, 1.f, 1.5f);
    if (b.boost > 0.1f) {
        s.isBoost = true;
        // Must follow commonButtons, because it overrides the gas set there, even during a gear
        // change.
        s.gasInput = 1.f;
        return BoostEffect::On;
    }
    s.isBoost = false;
    return BoostEffect::Off;
}

void lumeButtonPath(TorqCarState& s, const ButtonValues& b) {
    commonButtons(s, b);
    // Only the torque factor changes here; gas and isBoost stay as they are, unlike in
    // uiButtonPath.
    if (b.hasBoost) s.boostInput = Clamp(2.f * b.boost, 1.f, 1.5f);
}

void keyboardPath(TorqCarState& s, float vertical, float horizontal, float jump, bool boostHeld, float dt) {
    // One axis serves both pedals: 0.7 is gas 0.7 and no brake, -0.6 is brake 0.6 and no gas.
    float gasTarget = s.changingGear ? 0.f : Clamp01(vertical);
    s.gasInput = Lerp(s.gasInput, gasTarget, 10.f * dt);
    s.brakeInput = Lerp(s.brakeInput, -Clamp(vertical, -1.f, 0.f), 10.f * dt);
    s.handbrakeInput = jump;
    s.steerInput = Lerp(s.steerInput, horizontal, 10.f * dt);
    s.boostInput = boostHeld ? 1.5f : 1.f;
}

void tiltStep(TorqCarState& s, const Vector3& acceleration) {
    // Not clamped here; frontSteerAngle limits the resulting angle.
    if (s.useAccelerometerForSteer) s.steerInput = acceleration.x * s.gyroTiltMultiplier;
}

void steeringWheelSetup(TorqCarState& s, float screenWidth, float screenHeight) {
    s.steeringWheelIsTouching = false;
    s._steeringWheelGuiScale = (screenWidth / 2.7f) * s.steeringWheelGuiScale / 256.f;
    float side = s._steeringWheelGuiScale;
    // GUI coordinates count down from the top of the screen, while the centre below is turned back
    // to touch coordinates, which count up from the bottom.
    s.steeringWheelTextureRect = GuiRect{s.steeringWheelXOffset + (screenWidth > 0 ? side / screenWidth : 0.f),
                                         screenHeight - side - s.steeringWheelYOffset, side, side};
    const GuiRect& r = s.steeringWheelTextureRect;
    s.steeringWheelWheelCenter = Vector2(r.x + r.width * 0.5f, screenHeight - r.y - r.height * 0.5f);
    s.steeringWheelsteerAngle = 0;
}

namespace {
// Gives 0 to 180 degrees without a sign, so the caller has to work out the side itself.
float angleFromUp(Vector2 v) { return vec::Angle(vec::up, Vector3(v.x, v.y, 0.f)); }
}  // namespace

void steeringWheelStep(TorqCarState& s, const std::vector<Touch>& touches, float screenHeight, float dt) {
    if (!s.steeringWheelIsTouching) {
        for (const Touch& t : touches) {
            if (t.phase != TouchPhase::Began) continue;
            Vector2 gui(t.position.x, screenHeight - t.position.y);
            if (s.steeringWheelTextureRect.Contains(gui)) {
                s.steeringWheelIsTouching = true;
                s.steeringWheelOldAngle = angleFromUp(t.position - s.steeringWheelWheelCenter);
                s.touchId = t.fingerId;
            }
        }
        // A released wheel turns back to the middle; the last bit snaps to 0, as a full step would
        // carry it past and make it swing.
        if (!mathf::Approximately(s.steeringWheelsteerAngle, 0.f)) {
            float d = s.steeringWheelResetPosspeed * dt;
            if (std::fabs(s.steeringWheelsteerAngle) < std::fabs(d)) {
                s.steeringWheelsteerAngle = 0;
                return;  // steerInput keeps its value for this frame
            }
            s.steeringWheelsteerAngle += s.steeringWheelsteerAngle > 0 ? -d : d;
        }
    } else {
        for (const Touch& t : touches) {
            // Follows only the finger that took hold, so other touches cannot turn the wheel.
            if (t.fingerId != s.touchId) continue;
            s.touchPos = t.position;
            if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) s.steeringWheelIsTouching = false;
        }
        Vector2 rel = s.touchPos - s.steeringWheelWheelCenter;
        float a = angleFromUp(rel);
        // Near the centre a tiny movement is a large change of angle, so it is ignored. The old
        // angle is still updated below, which prevents a jump when the finger moves out again.
        if (glm::length(rel) > 20.f) {
            float delta = a - s.steeringWheelOldAngle;
            // Turning clockwise raises the angle on the right half but lowers it on the left. The
            // flip makes clockwise negative on both, and the minus at the end turns it into
            // positive steering.
            if (s.touchPos.x > s.steeringWheelWheelCenter.x) delta = -delta;
            s.steeringWheelsteerAngle += delta;
        }
        s.steeringWheelsteerAngle =
            Clamp(s.steeringWheelsteerAngle, -s.steeringWheelMaximumsteerAngle, s.steeringWheelMaximumsteerAngle);
        s.steeringWheelOldAngle = a;
    }
    if (s.steeringWheelMaximumsteerAngle != 0)
        s.steerInput = -s.steeringWheelsteerAngle / s.steeringWheelMaximumsteerAngle;
}

}  // namespace torq

}  // namespace zel

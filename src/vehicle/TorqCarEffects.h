#pragma once
// The rules of the car's sounds, lights, particles, body lean, gauges and dents as plain
// functions over plain values, so that each can be checked on hand-set inputs.
// TorqCarControllerV2 reads its state into them and writes the results to its sources, lights,
// particle systems, models and meshes.
#include "platform/math/math.h"

#include <vector>

namespace zel::torq {

// ---- Sounds ----

struct EngineSoundFigures {
    float minPitch = 0.75f, maxPitch = 1.75f;
    float minVolume = 0.05f, maxVolume = 0.85f;
};
struct SourceLevel {
    float volume = 0, pitch = 1;
};
// One frame of the two engine loops (on throttle, off throttle), which cross-fade with the pedal
// and share a pitch that follows the rpm (0 with the engine off).
void engineLoopsStep(float pedal, float engineRPM, float maxEngineRPM, bool engineRunning,
                     const EngineSoundFigures& f, float dt, SourceLevel& on, SourceLevel& off);
// The brake squeals only while the front wheel still turns forwards, and never while reversing.
float brakeSquealVolume(bool reversing, float brakeInput, float frontLeftRpm, float maxBrakeVolume);
// Tyre squeal from the slips of the front-right and rear-right wheels; it fades at 1.5 a second
// once they grip again.
struct SkidSlips {
    float frontSideways = 0, rearSideways = 0, frontForward = 0, rearForward = 0;
};
float skidVolumeStep(float current, const SkidSlips& s, float bodySpeed, float dt);

// ---- Particles ----

// Whether a wheel's slip smoke (or sand dust) should be on; `on` is whether it is now.
bool slipEmission(bool on, float sidewaysSlip, float forwardSlip, float speed);
// Exhaust emission rate, or a negative value for none: it stops at `speed` 20 and above.
float exhaustRate(bool engineRunning, float speed, float gasInput);

// ---- Lights ----

float brakeLightLevel(float current, float brakeInput, float handbrakeInput, float dt);
struct LampLevels {
    float brake = 0, reverse = 0;
};
// The brake and reverse lamps of one frame, from their current intensities.
LampLevels lampLevels(const LampLevels& current, float brakeLightInput, bool reversing, float handbrakeInput, float dt);

// ---- Body lean ----

struct Lean {
    float vertical = 0, horizontal = 0;
};
// `pitchRate`: the body's angular velocity about x; `yawRate`: about the car's own up axis;
// `forwardSpeed`: local z velocity; `rearRightSideways`: the rear-right wheel's sideways slip.
void leanStep(Lean& lean, float pitchRate, float yawRate, float forwardSpeed, float rearRightSideways,
              float verticalGain, float horizontalGain, float dt);
// Whether the lean is applied to the chassis this frame.
bool leanShown(const Lean& lean);

// ---- Gauges ----

struct NeedleFigures {
    float minRpmAngle = 20, maxRpmAngle = 160;
    float minKmhAngle = -25, maxKmhAngle = 155;
};
float rpmNeedleAngle(const NeedleFigures& f, float engineRPM, float minEngineRPM, float maxEngineRPM);
float kmhNeedleAngle(const NeedleFigures& f, float speed, float maxspeed);
// Gear as the gauge shows it: "R" when rolling backwards, else the gear number from 1.
float gaugeGear(float frontLeftRpm, int currentGear);

// ---- Dents ----

struct DentImpact {
    bool dents = false;       // strong enough along the contact normal
    Vector3 localVector{0.f};  // dent direction and size, car space
    float c = 0;              // how squarely it struck
};
// A hit with `relativeVelocity` at a contact with `normal` on a car with `carRotation`: hits
// from above or below count less, a hit from straight above not at all.
DentImpact dentImpact(const Vector3& relativeVelocity, const Vector3& normal, const Quaternion& carRotation,
                      float minimumCollisionForce, float damageMultiplier);
struct DentFigures {
    float radius = 0.5f;
    float randomize = 1;      // jitter of moved vertices, divided by 500
    float maximumDamage = 0.5f;  // 0: unlimited
};
// Moves the vertices near each point (mesh space) along `localVector`, more the nearer they
// are, turned by `rot`. The jitter of a vertex depends on its rest position only, so vertices
// that share a corner move together and the surface does not crack. Returns the number of
// vertices moved.
int dentVertices(std::vector<Vector3>& v, const std::vector<Vector3>& rest, const std::vector<Vector3>& points,
                 const Vector3& localVector, const Quaternion& rot, float c, const DentFigures& f);
// One repair pass: every vertex moves towards its rest position by 2 × dt of the way. True when
// every vertex is then closer than `minDistance`.
bool repairVertices(std::vector<Vector3>& v, const std::vector<Vector3>& rest, float dt, float minDistance);

}  // namespace zel::torq

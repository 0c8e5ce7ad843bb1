// The car's effect rules (torq:: functions, declared in TorqCarEffects.h): engine loops, brake
// and skid squeal, tyre smoke and exhaust, brake and reverse lamps, body lean, the dashboard
// needles and gear, then the dents of a crash and their repair. Each takes plain values and
// returns plain values; the car controller's TorqCarControllerV2_sounds.cpp, _effects.cpp and
// _damage.cpp feed them and apply what they give.
#include "vehicle/TorqCarEffects.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zel::torq {

void engineLoopsStep(float pedal, float engineRPM, float maxEngineRPM, bool engineRunning,
                     const EngineSoundFigures& f, float dt, SourceLevel& on, SourceLevel& off) {
    // Blend factor of the step: at dt 0.02 it is 1 and the levels land on their targets at once,
    // at dt 0.01 they go half the way.
    const float k = 50.f * dt;
    const float ratio = maxEngineRPM != 0 ? engineRPM / maxEngineRPM : 0.f;
    const float pitch = engineRunning ? mathf::Lerp(f.minPitch, f.maxPitch, ratio) : 0.f;
    // With the default figures, a released pedal aims for 0.05 here and 0.5 on the off-throttle
    // loop; a floored one aims for 0.85 and 0.05. Neither loop is ever aimed at full silence
    // unless minVolume is 0.
    on.volume = mathf::Lerp(on.volume, mathf::Clamp(pedal, f.minVolume, f.maxVolume), k);
    on.pitch = mathf::Lerp(on.pitch, pitch, k);
    off.volume = mathf::Lerp(off.volume, mathf::Clamp(1.f - pedal, f.minVolume, 0.5f), k);
    off.pitch = mathf::Lerp(off.pitch, pitch, k);
}

float brakeSquealVolume(bool reversing, float brakeInput, float frontLeftRpm, float maxBrakeVolume) {
    if (reversing) return 0;
    // Pedal and wheel speed multiply, with the wheel counting fully from 50 rpm. Full brake at 25
    // rpm and a maximum of 0.35 gives 0.175; a wheel at rest or turning backwards gives 0.
    return mathf::Lerp(0.f, maxBrakeVolume, mathf::Clamp01(brakeInput) * mathf::Clamp01(frontLeftRpm / 50.f));
}

float skidVolumeStep(float current, const SkidSlips& s, float bodySpeed, float dt) {
    const float fs = std::fabs(s.frontSideways), rs = std::fabs(s.rearSideways);
    const float ff = std::fabs(s.frontForward), rf = std::fabs(s.rearForward);
    // One slip over its limit is enough, but the body must also move faster than 1, so wheels
    // spinning on the spot make no squeal. The volume then jumps straight to the weighted sum: a
    // front sideways slip of 0.3 alone gives 0.3, which takes 0.2 s to fade once grip returns.
    if ((fs > 0.25f || rs > 0.25f || ff > 0.7f || rf > 0.7f) && bodySpeed > 1.f)
        return mathf::Clamp01(fs + rs / 10.f + ff + rf * 0.5f);
    return std::max(0.f, current - 1.5f * dt);
}

bool slipEmission(bool on, float sidewaysSlip, float forwardSlip, float speed) {
    if (std::fabs(sidewaysSlip) <= 0.25f && std::fabs(forwardSlip) <= 0.5f) return false;
    // Speed matters only for switching on. Smoke that is already on continues below speed 1 until
    // both slips are back within their limits.
    return on || speed > 1.f;
}

float exhaustRate(bool engineRunning, float speed, float gasInput) {
    if (!engineRunning || speed >= 20.f) return -1.f;
    return gasInput > 0.05f ? 15.f : 4.f;
}

float brakeLightLevel(float current, float brakeInput, float handbrakeInput, float dt) {
    // Two blends run in turn, foot brake then handbrake, and each pulls towards 0 when its own
    // input is released. At dt 0.02, starting from 0, the foot brake alone gives 0.1 and then
    // 0.09, and settles near 0.47; with both held the first frame gives 0.19.
    current = mathf::Lerp(current, brakeInput > 0.1f ? 1.f : 0.f, 5.f * dt);
    return mathf::Lerp(current, handbrakeInput > 0.1f ? 1.f : 0.f, 5.f * dt);
}

LampLevels lampLevels(const LampLevels& current, float bli, bool reversing, float handbrakeInput, float dt) {
    LampLevels out;
    float brake = reversing ? 0.f : bli;
    // While reversing, the reverse lamp takes the brake light level directly, as the brake pedal
    // is then the throttle. Otherwise it fades from its present intensity, for example from 0.5 to
    // 0.45 at dt 0.02.
    out.reverse = reversing ? bli : mathf::Lerp(current.reverse, 0.f, 5.f * dt);
    // The brake lamps once more: they keep the level unless the handbrake holds them (and the car
    // is not reversing), then they dim from what the first pass gave them.
    out.brake = (reversing || handbrakeInput <= 0.1f) ? bli : mathf::Lerp(brake, 0.f, 5.f * dt);
    return out;
}

void leanStep(Lean& lean, float pitchRate, float yawRate, float forwardSpeed, float rearRightSideways,
              float verticalGain, float horizontalGain, float dt) {
    // The limit applies to the blended result, not to the target: a pitch rate of 1 with a gain of
    // 4 aims for 4, yet the lean stops at 3.
    lean.vertical = mathf::Clamp(mathf::Lerp(lean.vertical, pitchRate * verticalGain, 3.f * dt), -3.f, 3.f);
    const float s = mathf::Clamp(rearRightSideways, -1.f, 1.f);
    float target = yawRate * horizontalGain;
    // Rolling backwards, the side comes from the rear-right wheel's slip and only the size from
    // the yaw rate. A slip of exactly 0 leans to the positive side.
    if (forwardSpeed < 0) target = std::fabs(yawRate) * horizontalGain * (s > 0 ? -1.f : 1.f);
    lean.horizontal = mathf::Clamp(mathf::Lerp(lean.horizontal, target, 3.f * dt), -3.f, 3.f);
}

bool leanShown(const Lean& lean) {
    return std::isfinite(lean.vertical) && std::isfinite(lean.horizontal) && !mathf::Approximately(lean.vertical, 0.f) &&
           !mathf::Approximately(lean.horizontal, 0.f);
}

float rpmNeedleAngle(const NeedleFigures& f, float engineRPM, float minEngineRPM, float maxEngineRPM) {
    const float span = minEngineRPM + maxEngineRPM;
    return mathf::Lerp(f.minRpmAngle, f.maxRpmAngle, span != 0 ? (engineRPM - minEngineRPM / 1.5f) / span : 0.f);
}

float kmhNeedleAngle(const NeedleFigures& f, float speed, float maxspeed) {
    return mathf::Lerp(f.minKmhAngle, f.maxKmhAngle, maxspeed != 0 ? speed / maxspeed : 0.f);
}

float gaugeGear(float frontLeftRpm, int currentGear) {
    // The margin of 10 rpm keeps a wheel that rocks slightly backwards from showing reverse. The
    // gear is passed on counted from 0; the dashboard display adds 1.
    return frontLeftRpm < -10.f ? -1.f : static_cast<float>(currentGear);
}

DentImpact dentImpact(const Vector3& relativeVelocity, const Vector3& normal, const Quaternion& carRotation,
                      float minimumCollisionForce, float damageMultiplier) {
    DentImpact d;
    const Vector3 up = carRotation * vec::up;
    // Scales the hit by how level the contact normal lies in the car's frame: 1 for a side hit, 0
    // when the normal runs along the car's up axis.
    const Vector3 v = relativeVelocity * (1.f - std::fabs(glm::dot(up, normal)));
    const float len = glm::length(v);
    d.c = len > 1e-6f ? std::fabs(glm::dot(normal, v / len)) : 0.f;
    // len * c is the speed along the normal. A level hit at 10, 60 degrees off the normal, gives 5
    // and just reaches a minimum of 5. The len > 0 test matters when the minimum is 0, where a hit
    // without force would otherwise count.
    d.dents = len * d.c >= minimumCollisionForce && len > 0;
    d.localVector = glm::inverse(carRotation) * v * (damageMultiplier / 50.f);
    return d;
}

namespace {
// A unit vector that depends only on a position (vertices sharing a corner get the same one).
Vector3 jitterDirection(const Vector3& p) {
    // Hashes the exact bits of the three coordinates, so corners share a direction only if their
    // rest positions are identical bit for bit.
    uint32_t h = 2166136261u;
    const float xyz[3] = {p.x, p.y, p.z};
    for (float f : xyz) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        h = (h ^ bits) * 16777619u;
        h ^= h >> 15;
    }
    auto next = [&h] {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        // The top 24 bits fit a float exactly, giving a value from 0 up to but not including 1.
        return static_cast<float>(h >> 8) / static_cast<float>(1u << 24);
    };
    // A uniform height and a uniform angle spread the directions evenly over the sphere. The max()
    // keeps rounding from putting a negative number under the root.
    const float z = next() * 2.f - 1.f, a = next() * 2.f * mathf::PI, r = std::sqrt(std::max(0.f, 1.f - z * z));
    return {r * std::cos(a), z, r * std::sin(a)};
}
}  // namespace

int dentVertices(std::vector<Vector3>& v, const std::vector<Vector3>& rest, const std::vector<Vector3>& points,
                 const Vector3& localVector, const Quaternion& rot, float c, const DentFigures& f) {
    // Written as a negation so that NaN is turned away along with zero and negative radii; the
    // falloff below divides by the radius.
    if (!(f.radius > 0)) return 0;
    const float r2 = f.radius * f.radius;
    const float jitter = f.randomize / 500.f;
    const size_t n = std::min(v.size(), rest.size());
    int moved = 0;
    for (const Vector3& p : points) {
        for (size_t i = 0; i < n; ++i) {
            // Measured from the vertex as it is now, so a later contact point sees what earlier
            // ones have already moved.
            const Vector3 d = v[i] - p;
            const float dist2 = glm::dot(d, d);
            if (dist2 >= r2) continue;
            const float dist = std::sqrt(dist2);
            // Linear falloff: with radius 0.5, a vertex 0.25 away moves by half of localVector
            // times c.
            Vector3 step = localVector * ((f.radius - dist) / f.radius * c);
            if (jitter != 0) step += jitterDirection(rest[i]) * jitter;
            v[i] += rot * step;
            if (f.maximumDamage > 0) {
                const Vector3 off = v[i] - rest[i];
                const float len2 = glm::dot(off, off);
                // Pulls the vertex back onto a sphere of radius maximumDamage around its rest
                // position, so repeated crashes cannot stretch the mesh further.
                if (len2 > f.maximumDamage * f.maximumDamage) v[i] = rest[i] + off * (f.maximumDamage / std::sqrt(len2));
            }
            // Counts moves, not distinct vertices: one within reach of two points adds 2.
            ++moved;
        }
    }
    return moved;
}

bool repairVertices(std::vector<Vector3>& v, const std::vector<Vector3>& rest, float dt, float minDistance) {
    bool done = true;
    const size_t n = std::min(v.size(), rest.size());
    const float k = 2.f * dt, min2 = minDistance * minDistance;
    for (size_t i = 0; i < n; ++i) {
        // Each pass covers a share of what is left, 4% at dt 0.02, so the approach slows down and
        // needs minDistance to end it. From 0.1 away, a limit of 0.002 is reached after about 96
        // passes.
        v[i] += (rest[i] - v[i]) * k;
        const Vector3 off = rest[i] - v[i];
        // Checked after the move, and one vertex still at or beyond the limit keeps the repair
        // going. An empty mesh is done at once.
        if (glm::dot(off, off) >= min2) done = false;
    }
    return done;
}

}  // namespace zel::torq

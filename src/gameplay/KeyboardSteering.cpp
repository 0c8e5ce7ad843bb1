#include "gameplay/KeyboardSteering.h"

#include "gameplay/KeyAxis.h"

#include <algorithm>
#include <cmath>

namespace zel::keyboard {

float headingOf(const Vector3& d) { return std::atan2(d.x, d.z); }

SteerState foresee(const SteerState& s, SteerKey key, float v, const SteerModel& m, float dt) {
    SteerState n = s;
    n.axis = stepAxis(n.axis, key, dt);
    n.steer += (n.axis - n.steer) * carFollow(dt);
    const float wheel = n.steer * m.lock * mathf::Deg2Rad;
    const float yawRate = v * std::tan(wheel) / std::max(0.5f, m.wheelBase);
    const float mid = n.heading + yawRate * dt * 0.5f;
    n.heading += yawRate * dt;
    n.position += Vector2(std::sin(mid), std::cos(mid)) * (v * dt);
    return n;
}

float steeringTowards(const SteerState& now, const track::DrivingLine& line, float along, float lookAhead, const SteerModel& m) {
    // The lane as a player takes it: moving over early and gently where it shifts across the
    // road (round a hazard), so the aim is the lane's middle over a stretch about the point.
    Vector3 p(0.f);
    for (float d : {-8.f, -4.f, 0.f, 4.f, 8.f}) p += line.at(along + lookAhead + d).position * 0.2f;
    const Vector2 d = Vector2(p.x, p.z) - now.position;
    // In the car's frame: x to its right, z ahead.
    const float c = std::cos(now.heading), s = std::sin(now.heading);
    const float x = d.x * c - d.y * s, z = d.x * s + d.y * c;
    const float alpha = std::atan2(x, std::max(z, 0.01f));
    const float dist = std::max(2.f, std::sqrt(x * x + z * z));
    const float wheel = std::atan(m.wheelBase * 2.f * std::sin(alpha) / dist) * mathf::Rad2Deg;
    return mathf::Clamp(wheel / std::max(1.f, m.lock), -1.f, 1.f);
}

SteerKey SteerPulse::key(float wanted, double now, SteerKey held, int spare) {
    // The steering now wanted the other way: the tap under way ends at once; a wish for full
    // lock starts the next period now, unless the key that way is down already.
    const bool tapping = now - start_ < on_;
    if (tapping && wanted * static_cast<float>(side_) < least) on_ = now - start_;
    if (std::fabs(wanted) >= holdAbove && !(tapping && wanted * static_cast<float>(side_) > 0)) start_ = -1e9;
    if (now - start_ >= period) {
        start_ = now;
        const float a = std::fabs(wanted);
        side_ = wanted > 0 ? 1 : -1;
        // A tap of t seconds raises the axis to 3t and lets it fall back over t: its average
        // over the period is 3t²/period.
        if (a >= holdAbove) on_ = period;
        else if (a < least || spare < 2) on_ = 0;
        else on_ = std::min(period * 0.5f, std::sqrt(a * period / kAxisSpeed));
    }
    SteerKey want = now - start_ < on_ ? side_ : 0;
    // Over the budget: from one key to the other only lets go; otherwise nothing changes.
    if (keyChanges(held, want) > spare) want = held != 0 && want != 0 && spare >= 1 ? 0 : held;
    return want;
}

}  // namespace zel::keyboard

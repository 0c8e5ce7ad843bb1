#include "platform/math/math.h"

namespace zel {

float mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                        float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.f / smoothTime;
    float x = omega * deltaTime;
    float e = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float original = target;
    float maxChange = maxSpeed * smoothTime;
    // A far target pulls no harder than one maxChange away; original keeps the real target for the
    // overshoot test.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // Never overshoot the target.
    if ((original - current > 0.f) == (out > original)) {
        out = original;
        velocity = deltaTime > 0.f ? (out - original) / deltaTime : 0.f;
    }
    return out;
}

float vec::Angle(const Vector3& from, const Vector3& to) {
    float denom = std::sqrt(SqrMagnitude(from) * SqrMagnitude(to));
    if (denom < 1e-15f) return 0.f;
    float d = mathf::Clamp(glm::dot(from, to) / denom, -1.f, 1.f);
    return std::acos(d) * mathf::Rad2Deg;
}

Vector3 vec::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                        float deltaTime, float maxSpeed) {
    Vector3 out;
    for (int i = 0; i < 3; ++i) {
        out[i] = mathf::SmoothDamp(current[i], target[i], velocity[i], smoothTime, deltaTime, maxSpeed);
    }
    return out;
}

Quaternion quat::AngleAxis(float degrees, const Vector3& axis) {
    // An axis of unit length comes out of normalising to the same bits: it is used as it is.
    const Vector3 unit = glm::dot(axis, axis) == 1.f ? axis : vec::Normalized(axis);
    return glm::angleAxis(degrees * mathf::Deg2Rad, unit);
}

Quaternion quat::Euler(const Vector3& d) {
    // Z first, then X, then Y: q = qy * qx * qz. The axes are of unit length already (normalised,
    // they come out the same to the bit), so their turns are made directly.
    return glm::angleAxis(d.y * mathf::Deg2Rad, vec::up) * glm::angleAxis(d.x * mathf::Deg2Rad, vec::right) *
           glm::angleAxis(d.z * mathf::Deg2Rad, vec::forward);
}

Vector3 quat::ToEuler(const Quaternion& qIn) {
    Quaternion q = glm::normalize(qIn);
    // Rotation matrix of q = Ry * Rx * Rz; read the angles back from its elements.
    glm::mat3 m = glm::mat3_cast(q);  // column-major: m[col][row]
    float sx = -m[2][1];              // row 1, col 2
    sx = mathf::Clamp(sx, -1.f, 1.f);
    float x = std::asin(sx);
    float y, z;
    // Past about 89.2 degrees of pitch cos(x) nears 0, and it scales all four elements read here,
    // so atan2 would work on rounding noise.
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold the roll into the yaw.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.f;
    }
    auto wrap = [](float rad) {
        float deg = rad * mathf::Rad2Deg;
        deg = std::fmod(deg, 360.f);
        if (deg < 0.f) deg += 360.f;
        // A tiny negative angle rounds to 360 when 360 is added; this keeps the result below 360.
        // -30 simply becomes 330.
        if (deg >= 360.f - 1e-4f) deg = 0.f;
        return deg;
    };
    return {wrap(x), wrap(y), wrap(z)};
}

Quaternion quat::LookRotation(const Vector3& fwd, const Vector3& upHint) {
    Vector3 f = vec::Normalized(fwd);
    if (vec::SqrMagnitude(f) < 1e-12f) return identity();
    Vector3 r = glm::cross(upHint, f);
    if (vec::SqrMagnitude(r) < 1e-12f) r = vec::right;  // looking straight up or down
    r = vec::Normalized(r);
    Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: the local X, Y and Z axes in world space
    return glm::normalize(glm::quat_cast(m));
}

Quaternion quat::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return glm::slerp(a, b, mathf::Clamp01(t));
}

Quaternion quat::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    t = mathf::Clamp01(t);
    // q and -q are the same rotation; flipping b blends along the shorter arc.
    Quaternion bb = glm::dot(a, b) < 0.f ? -b : b;
    return glm::normalize(a * (1.f - t) + bb * t);
}

float quat::Angle(const Quaternion& a, const Quaternion& b) {
    float d = std::min(std::fabs(glm::dot(a, b)), 1.f);
    // The dot product is the cosine of half the angle, hence the doubling. Differences under about
    // 0.16 degrees come back as 0.
    return d > 1.f - 1e-6f ? 0.f : std::acos(d) * 2.f * mathf::Rad2Deg;
}

}  // namespace zel

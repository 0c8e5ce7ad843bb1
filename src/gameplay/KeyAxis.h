#pragma once
// How a pair of keys works an input axis and how the car follows it, as a keyboard player
// knows it: held, a key moves the axis towards its end at 3 units a second (snapping through
// the middle when the other key takes over); let go, the axis falls back the same way; the car's
// own input follows the axis a sixth of the way each frame (10 a second). Keys are -1, 0, +1.
#include "platform/math/math.h"

#include <cmath>

namespace zel::keyboard {

inline constexpr float kAxisSpeed = 3.f;
inline constexpr float kCarFollow = 10.f;

inline float stepAxis(float axis, int key, float dt) {
    const float raw = static_cast<float>(key);
    if (raw != 0 && axis != 0 && (raw > 0) != (axis > 0)) axis = 0;
    return mathf::MoveTowards(axis, raw, kAxisSpeed * dt);
}

// The share of the way the car's input moves towards the axis in `dt` seconds.
inline float carFollow(float dt) { return 1.f - std::pow(1.f - kCarFollow / 60.f, dt * 60.f); }

// Presses and releases from holding `a` to holding `b` (from one key to the other: both).
inline int keyChanges(int a, int b) { return a == b ? 0 : (a != 0 && b != 0) ? 2 : 1; }

}  // namespace zel::keyboard

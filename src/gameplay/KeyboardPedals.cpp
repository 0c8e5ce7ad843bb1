/*
 * Chooses the gas or brake key by simulating short key plans against the speeds the road allows.
 * speedLimits() turns the driving line into a speed ceiling per sample plus a speed range for each
 * gap. choosePedals() then runs each plan through foresee(), which takes its accelerations from a
 * PedalModel, and returns the first key of the cheapest one. Feeding felt accelerations to learn()
 * moves the model, and so later choices, towards the real car.
 */
#include "gameplay/KeyboardPedals.h"

#include "gameplay/KeyAxis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel::keyboard {

namespace {
constexpr float kPedalStep = 0.05f;
constexpr float kPedalChangeCost = 1.5f;   // a key change weighs as much as this much time lost
constexpr float kPedalLearn = 0.05f;

}  // namespace

PedalModel::PedalModel() {
    for (int i = 0; i < kBins; ++i) {
        // The middle of the bin: 2.5, 7.5 and so on up to 37.5 m/s. The gas guess falls from 4.675
        // in the first bin and is held at 0.8 in the last two.
        const float v = 2.5f + 5.f * static_cast<float>(i);
        gas_[static_cast<size_t>(i)] = std::max(0.8f, 5.f - 0.13f * v);  // a first guess, learnt over
        roll_[static_cast<size_t>(i)] = 0.3f + 0.002f * v * v;
    }
}

// Speeds of 35 m/s and more share the last bin, and a negative speed falls into the first, so the
// index always fits the arrays.
int PedalModel::bin(float v) { return std::clamp(static_cast<int>(v / 5.f), 0, kBins - 1); }

// Part gas blends the two curves: at half gas, half the pull less half the rolling loss. Braking
// comes on top of rolling, which is why learn() takes the rolling loss out of what it feels under
// the brakes.
float PedalModel::acceleration(float v, float gas, float brake) const {
    return gas * gasAccel(v) - (1.f - gas) * rollDecel(v) - brake * brake_;
}

void PedalModel::learn(float v, float gas, float brake, float accel) {
    // A NaN let into these running averages would never leave them.
    if (!std::isfinite(accel) || std::fabs(accel) > 40.f) return;  // a knock, not the pedals
    const size_t b = static_cast<size_t>(bin(v));
    // Pressed against something, or just setting off, the car tells nothing of its pedals.
    if (v < 3.f) return;
    // Only a pedal nearly fully down, or both nearly up, teaches anything, since a mix could not
    // be split between the curves. Each reading closes a twentieth of the gap: 4 stored and 6 felt
    // gives 4.1.
    if (gas > 0.85f && brake < 0.05f) gas_[b] = std::clamp(gas_[b] + (accel - gas_[b]) * kPedalLearn, 0.5f, 15.f);
    else if (gas < 0.05f && brake < 0.05f) roll_[b] += (std::max(0.f, -accel) - roll_[b]) * kPedalLearn;
    else if (brake > 0.85f && gas < 0.05f) brake_ += (std::clamp(-accel - roll_[b], 2.f, 30.f) - brake_) * kPedalLearn;
}

PedalState foresee(const PedalState& s, PedalKey key, const PedalModel& m, float dt) {
    // The order matters: the axis moves first, the pedals follow the new axis, and the speed uses
    // the new pedals. One axis feeds both pedals, its positive half the gas and its negative half
    // the brake. Speed stops at zero, so braking never turns into reversing here.
    PedalState n = s;
    n.axis = stepAxis(n.axis, key, dt);
    const float follow = carFollow(dt);
    n.gas += (mathf::Clamp01(n.axis) - n.gas) * follow;
    n.brake += (mathf::Clamp01(-n.axis) - n.brake) * follow;
    n.speed = std::max(0.f, n.speed + m.acceleration(n.speed, n.gas, n.brake) * dt);
    return n;
}

float SpeedLimits::at(float ahead) const {
    if (most.empty()) return std::numeric_limits<float>::max();
    const float i = std::max(0.f, ahead / step);
    // With 2 m steps, 3 m ahead lies halfway between samples 1 and 2. Past the end both indices
    // meet on the last sample, which then holds.
    const size_t a = std::min(static_cast<size_t>(i), most.size() - 1), b = std::min(a + 1, most.size() - 1);
    const float u = std::min(1.f, i - static_cast<float>(a));
    return most[a] + (most[b] - most[a]) * u;
}

SpeedLimits speedLimits(const track::DrivingLine& line, float from, const RoadView& view) {
    SpeedLimits out;
    const int n = static_cast<int>(view.sight / out.step);
    const size_t count = static_cast<size_t>(n + 1);
    std::vector<float> corner(count, std::numeric_limits<float>::max()), grip(count, 1.f);
    for (size_t i = 0; i < count; ++i) {
        const track::LinePoint p = line.at(from + out.step * static_cast<float>(i));
        grip[i] = p.surface == track::Surface::Grass ? 0.45f : p.surface == track::Surface::Sand ? 0.6f : 1.f;
        const float k = std::fabs(p.curvature);
        // Sideways pull is speed squared times curvature, so a 20 m radius (0.05) at 5.5 m/s²
        // allows about 10.5 m/s on asphalt and about 7 on grass. Near-straight samples keep no
        // limit, which also avoids dividing by zero.
        if (k > 1e-4f) corner[i] = std::sqrt(view.lateralGrip * grip[i] / k);
    }
    for (const track::LineJump& j : line.jumps) {
        const float ahead = j.lip - from;
        if (ahead <= 0 || ahead > view.sight) continue;
        // Rounding down puts the ceiling on the sample at or just before the lip, so the car is
        // slow enough by the time it gets there.
        const size_t i = std::min(count - 1, static_cast<size_t>(ahead / out.step));
        corner[i] = std::min(corner[i], j.speed * view.jumpCeiling);
        out.lips.push_back({ahead, j.speed * view.jumpMargin, j.speed * view.jumpCeiling});
    }
    // Walk back from the edge of sight: no faster anywhere than lets it slow in time.
    out.most.assign(count, view.blindSpeed);
    // Each step back adds the speed that braking over one sample can shed: a 10 m/s bend allows
    // about 10.95 m/s 2 m earlier on asphalt, less on grass or sand.
    float reach = view.blindSpeed;
    for (size_t i = count; i-- > 0;) {
        reach = std::min(corner[i], reach);
        out.most[i] = reach;
        reach = std::sqrt(reach * reach + 2.f * view.braking * grip[i] * out.step);
    }
    out.most.push_back(view.blindSpeed);  // beyond its sight
    return out;
}

PedalKey choosePedals(const PedalState& now, PedalKey held, const PedalModel& m, const SpeedLimits& limits, int spare,
                      float horizon) {
    const int steps = std::max(1, static_cast<int>(std::lround(horizon / kPedalStep)));
    // Seconds the first key is held before the second takes over. Both 0 and 100 mean one key for
    // the whole plan, so they are tried only when the two keys are the same.
    const float holds[] = {0.f, 0.25f, 0.5f, 0.8f, 1.2f, 100.f};
    PedalKey best = held;
    float bestCost = std::numeric_limits<float>::max();
    for (PedalKey first = -1; first <= 1; ++first) {
        const int nowChanges = keyChanges(held, first);
        // Keeping the held key needs no change, so it is still considered with nothing to spare,
        // and the result never asks for more changes than the budget has.
        if (nowChanges > spare) continue;
        for (PedalKey then = -1; then <= 1; ++then) {
            for (float hold : holds) {
                if ((hold >= 100.f || hold == 0.f) && then != first) continue;
                const int later = keyChanges(first, then);
                if (hold < 0.25f && nowChanges + later > spare) continue;
                PedalState s = now;
                float cost = kPedalChangeCost * static_cast<float>(nowChanges + later);
                float ahead = 0;
                for (int i = 1; i <= steps; ++i) {
                    const float t = kPedalStep * static_cast<float>(i);
                    const float before = ahead;
                    s = foresee(s, t <= hold ? first : then, m, kPedalStep);
                    ahead += s.speed * kPedalStep;
                    const float most = limits.at(ahead);
                    // Being too fast is squared and weighs far more than being slow: for one step,
                    // 2 m/s over costs 6 and 2 m/s under costs 0.05.
                    if (s.speed > most) cost += 30.f * (s.speed - most) * (s.speed - most) * kPedalStep;
                    else cost += 0.5f * (most - s.speed) * kPedalStep;
                    for (const SpeedLimits::Lip& lip : limits.lips) {
                        // A lip counts only in the step that crosses it, so each is charged once
                        // per plan at the speed the car has there.
                        if (lip.at <= before || lip.at > ahead) continue;
                        if (s.speed < lip.least) cost += 60.f * (lip.least - s.speed) * (lip.least - s.speed);
                        if (s.speed > lip.most) cost += 60.f * (s.speed - lip.most) * (s.speed - lip.most);
                    }
                }
                // A gap not reached yet is reached later at about the speed the plan ends on:
                // slowing short of it does not clear it.
                for (const SpeedLimits::Lip& lip : limits.lips) {
                    if (lip.at > ahead && s.speed < lip.least) cost += 60.f * (lip.least - s.speed) * (lip.least - s.speed);
                }
                // The small margin lets the earlier plan stand on a near tie, so rounding noise
                // does not flip the key.
                if (cost < bestCost - 1e-4f) {
                    bestCost = cost;
                    best = first;
                }
            }
        }
    }
    // Only the first key is returned; the switch to the second happens only if a later call
    // chooses it afresh.
    return best;
}

}  // namespace zel::keyboard

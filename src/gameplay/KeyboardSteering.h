#pragma once
// How a keyboard player steers with two keys that only push the steering towards full lock
// while held (and let it fall back to the middle when let go). It aims the car at its lane a
// little ahead (further the faster it goes) and makes the steering that takes with taps of the
// key, longer or shorter, a couple of times a second (a person changes keys only a few times a
// second).
//
// It knows its car, so it foresees where the car has got to since it last looked, from the
// keys it has pressed since: at its speed, turning on a circle set by how far the wheels are
// turned (the wheel base and the steering lock), with how the steering follows the keys
// (KeyAxis.h).
#include "platform/math/math.h"
#include "track/TrackDrivingLine.h"

namespace zel::keyboard {

// The steering keys held: -1 left, 0 none, +1 right.
using SteerKey = int;

struct SteerModel {
    float wheelBase = 2.6f;     // metres
    float lock = 30.f;          // degrees of wheel at full steering, at this speed
};

// The car as foreseen: flat position, heading (radians, clockwise from +z), the input axis and
// the car's steering (both -1..1), at a steady speed.
struct SteerState {
    Vector2 position{0.f};
    float heading = 0;
    float axis = 0;
    float steer = 0;
};

// One step of `dt` seconds with `key` held, at speed `v` (m/s).
SteerState foresee(const SteerState& s, SteerKey key, float v, const SteerModel& m, float dt);

// Heading (as SteerState) of a horizontal direction.
float headingOf(const Vector3& direction);

// The steering (-1..1) that brings the car onto `line` about `lookAhead` metres on (the turn
// that meets the lane there), for the car foreseen in `now`.
float steeringTowards(const SteerState& now, const track::DrivingLine& line, float along, float lookAhead, const SteerModel& m);

// Steering held between full lock and the middle with taps: every `period` seconds one tap of
// the key on the side the steering is wanted, as long as makes the steering's average what
// is wanted (a held key moves the axis 3 a second, and it falls back as fast when let go); at
// more than `holdAbove` the key is held. Two changes a period at most.
class SteerPulse {
public:
    float period = 0.5f;
    float holdAbove = 0.6f;
    float least = 0.03f;  // less wanted than this: no tap

    // The key to hold at `now`, with `spare` key changes left in the budget.
    SteerKey key(float wanted, double now, SteerKey held, int spare);

private:
    double start_ = -1e9;
    SteerKey side_ = 0;
    double on_ = 0;  // seconds of the period the key is down
};

}  // namespace zel::keyboard

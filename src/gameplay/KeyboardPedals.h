#pragma once
// How a keyboard player works the gas and brake keys: it knows how its car picks up speed on
// full gas, how it slows rolling and how hard it brakes (it learns these from how the car
// answers), so it foresees where each way of pressing the keys over the next couple of seconds
// would take the speed, and presses the keys of the way that keeps under what the road allows
// (the bends it sees, and room to slow for what it cannot see yet) and as near to it as it can,
// and clears a gap it runs up to at a speed the gap takes. Every press and release costs a
// little: a person changes keys only a few times a second.
#include "platform/math/math.h"
#include "track/TrackDrivingLine.h"

#include <array>
#include <vector>

namespace zel::keyboard {

// The pedal keys held: -1 brake, 0 none, +1 gas.
using PedalKey = int;

// What the car does with full gas, nothing and full brake, by speed (m/s²), as felt.
class PedalModel {
public:
    static constexpr int kBins = 8;        // 0-5, 5-10, … m/s, the last one open
    PedalModel();
    float gasAccel(float v) const { return gas_[bin(v)]; }
    float rollDecel(float v) const { return roll_[bin(v)]; }
    float brakeDecel() const { return brake_; }
    // The acceleration with the car's pedals at `gas` and `brake` (0..1).
    float acceleration(float v, float gas, float brake) const;
    // What was felt: the car changed speed by `accel` at `v` with these pedals.
    void learn(float v, float gas, float brake, float accel);

private:
    static int bin(float v);
    std::array<float, kBins> gas_, roll_;
    float brake_ = 9.f;
};

// The speed as foreseen: the input axis (-1..1) and the car's pedals (0..1).
struct PedalState {
    float speed = 0;
    float axis = 0;
    float gas = 0, brake = 0;
};

PedalState foresee(const PedalState& s, PedalKey key, const PedalModel& m, float dt);

// What the road ahead allows: the most speed it may carry at each sample (every `step` metres
// from where the car is), and a gap's lip with the range of speeds that clears it and lands.
struct SpeedLimits {
    float step = 2.f;
    std::vector<float> most;  // m/s at 0, step, 2 step, …; the last holds beyond
    struct Lip {
        float at;             // metres ahead
        float least, most;    // m/s
    };
    std::vector<Lip> lips;
    float at(float ahead) const;
};

// How a player reads the road for its speed.
struct RoadView {
    float sight = 60.f;        // metres of road it sees
    float lateralGrip = 5.5f;  // m/s² of sideways pull it allows itself in a bend (on asphalt)
    float braking = 5.f;       // m/s² it reckons on braking with (on asphalt)
    float blindSpeed = 22.f;   // m/s it wants to be able to slow to for what lies beyond its sight
    float jumpMargin = 1.2f;   // takes a gap this much faster than it asks ...
    float jumpCeiling = 1.3f;  // ... and no faster than this
};

// What the road `line` shows from `from` allows: under each bend it sees, with room to slow
// for it, and room to slow for what may lie beyond its sight; a gap it sees taken at a speed
// that clears it and lands on the road. Grass and sand, which show, hold the car less in a bend
// and under the brakes. Nothing beyond `view.sight` metres plays a part.
SpeedLimits speedLimits(const track::DrivingLine& line, float from, const RoadView& view);

// The pedal keys to hold now, from the plans "hold A for a while, then B" over `horizon`
// seconds that need no more key changes now than `spare`.
PedalKey choosePedals(const PedalState& now, PedalKey held, const PedalModel& m, const SpeedLimits& limits, int spare,
                      float horizon = 2.f);

}  // namespace zel::keyboard

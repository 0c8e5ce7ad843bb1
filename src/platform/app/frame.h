#pragma once
// One frame of a world, in the fixed order every subsystem relies on:
//   1 input; 2 first-frame callbacks; 3 physics steps (0.02 s of scaled time each);
//   4 per-frame callbacks; 5 delayed calls, then routines; 6 late callbacks, animation;
//   7 rendering, UI, GUI pass; 8 end of frame (free destroyed objects, pending scene load).
#include <functional>

namespace zel {

class World;

struct FrameHooks {
    std::function<void(World&)> input;   // step 1: devices and scenario feed the input models
    std::function<void(World&)> render;  // step 7: draw, after the GUI pass
};

// Advances the clocks by `unscaledDelta` (real time reads `realtime`) and runs the frame.
void runFrame(World& world, double unscaledDelta, double realtime, const FrameHooks* hooks = nullptr);

// Runs `frames` headless frames at exactly 1/60 s each (tests, benchmarks).
void runHeadlessFrames(World& world, int frames);

}  // namespace zel

#pragma once
// The world's clocks. In headless runs the unscaled delta is exactly 1/60 s and "real time" is
// that simulated clock, so every run is repeatable. In a window each frame lasts a whole number of
// microseconds (platform/time/frame_clock.h), which a recorded run keeps.
#include <cstdint>

namespace zel {

struct TimeState {
    double time = 0;             // game time: sum of scaled deltas
    double unscaledTime = 0;     // sum of unscaled deltas
    double realtime = 0;         // real time since start-up
    double sceneLoadTime = 0;    // game time when the current scene was loaded
    double fixedTime = 0;        // game time of the last physics step
    double fixedAccumulator = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.f / 3.f;
    long frameCount = 0;
    bool inFixedStep = false;
    // This frame's unscaled delta in whole microseconds as the frame clock gave it; 0 for the
    // headless loop's 1/60 s frame, which is no whole number of them.
    int64_t frameMicros = 0;
    // When above 0, the headless loop's next frame lasts this many microseconds instead of
    // 1/60 s (taken as that frame starts): a re-simulated run gets the frames it was recorded with.
    int64_t nextFrameMicros = 0;
};

// Read-mostly access to the current world's clocks, for game code.
class Time {
public:
    // During physics-step callbacks this reads the step, 0.02 s.
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static float timeScale();
    static void setTimeScale(float s);
    static float time();
    static float unscaledTime();
    static float realtimeSinceStartup();
    static float timeSinceLevelLoad();
    static long frameCount();
    static TimeState& state();
};

}  // namespace zel

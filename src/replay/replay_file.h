#pragma once
// A recorded level run and its file (docs/replays.md): a header naming the game version, the
// level, the car and the hash of the track's description, then the frames — the car's pose every
// few physics steps (for the ghost and for watching the run), the driver's inputs exactly as the
// car read them (for re-simulating the run), the driver's actions (engine key, level buttons,
// pause key), and the clocks the level ran on (where they stood as it loaded, and how long each
// frame lasted). Writing and reading are plain functions over bytes; nothing here touches a world.
#include "platform/math/math.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zel::replay {

// Written: 2 (the level's clocks). Read: 1 and 2.
inline constexpr uint16_t kFormatVersion = 2;
// Physics steps between two pose samples (0.1 s at the game's 0.02 s step).
inline constexpr int kPoseEvery = 5;
// The largest replay file read: a run of the longest timed level is about 60 KB.
inline constexpr std::size_t kMaxReplayBytes = 8u << 20;
// Longest run kept: 30 minutes of 0.02 s steps.
inline constexpr uint32_t kMaxSteps = 90000;
inline constexpr std::size_t kMaxNameBytes = 64;
inline constexpr std::size_t kMaxButtonPathBytes = 255;
// Most frames kept from a level's load: over 9 hours at 60 frames a second, 8 MB in memory.
inline constexpr uint32_t kMaxFrames = 2000000;

struct Pose {
    Vector3 position{0.f};
    Quaternion rotation{1, 0, 0, 0};
    bool operator==(const Pose&) const = default;
};

// The driver's inputs as the car reads them.
struct Inputs {
    float gas = 0, brake = 0, steer = 0, handbrake = 0, boost = 1;
    bool reversing = false;
    bool computerDriven = false;  // the car's AIController flag (a computer driver sets it)
    bool operator==(const Inputs&) const = default;
};

// Whether two input sets are the same to the bit (-0 and 0 differ: the car may tell them apart).
bool sameBits(const Inputs& a, const Inputs& b);

// The inputs read at a tap from then on. Taps are the points of a run at which the inputs are
// read: before every physics step and at the end of every frame, counted from the run's first step.
struct InputChange {
    uint32_t tap = 0;
    Inputs inputs;
    bool operator==(const InputChange&) const = default;
};

enum class EventKind : uint8_t {
    EngineKey = 1,  // the driver started or stopped the engine
    Button = 2,     // a level button was pressed; `target` is its object's path
    PauseKey = 3,    // the pause key (escape, a phone's back key, or what Controls binds) was pressed
};
// When in the frame an action happened, after the tap it is filed under.
enum class EventPhase : uint8_t {
    FrameStart = 0,  // after the frame's input, before its physics steps
    InStep = 1,      // inside a physics step (a computer driver's press)
    AfterSteps = 2,  // after the frame's physics steps, before its end
};
struct Event {
    uint32_t tap = 0;
    uint32_t step = 0;  // physics steps run before it (where a playback of the poses presses it)
    EventPhase phase = EventPhase::FrameStart;
    EventKind kind = EventKind::EngineKey;
    std::string target;
    bool operator==(const Event&) const = default;
};

// The world's clocks as the level began to load. A re-simulation starts the level on them: props
// that move on the game clock, where the physics steps fall in the frames and the frame count
// are then where they were.
struct LevelClock {
    double time = 0, unscaledTime = 0, fixedTime = 0, fixedAccumulator = 0;
    int64_t frameCount = 0;
    float timeScale = 1;
    bool operator==(const LevelClock&) const = default;
};

struct Replay {
    std::string gameVersion;
    std::string level;
    int car = 0;
    uint64_t trackHash = 0;
    float stepSeconds = 0.02f;
    uint32_t steps = 0;       // physics steps recorded
    int32_t finishStep = -1;  // steps from the start to the finish, -1 when the run did not finish
    uint32_t taps = 0;        // taps recorded
    Pose finalPose;           // exact, after the last recorded step
    std::vector<Pose> poses;  // pose at step 0, kPoseEvery, 2 kPoseEvery, ...
    std::vector<InputChange> inputs;  // in tap order
    std::vector<Event> events;        // in tap order
    LevelClock clock;  // a format 1 file's reads as a fresh clock (what its runs were re-simulated on)
    // How long each frame from the level's load to the end of the run lasted, in microseconds,
    // as a window's frame clock gave them; empty for a run on the headless 1/60 s frames.
    std::vector<uint32_t> frameMicros;

    bool finished() const { return finishStep >= 0; }
    // Seconds from the start to the finish (or to the end of the recording).
    float finishTime() const { return static_cast<float>(finished() ? finishStep : static_cast<int32_t>(steps)) * stepSeconds; }
    // The recorded pose `seconds` after the start, interpolated between samples (held at the ends).
    Pose poseAt(float seconds) const;
    bool operator==(const Replay&) const = default;
};

// The file image. Poses are stored to the millimetre and to about 0.05 degrees; everything else
// exactly. Replays that break the limits above are written anyway (the reader refuses them).
std::vector<uint8_t> encode(const Replay& r);

// Reads a file image into `out`. On failure returns false, leaves `out` alone and sets `why` to
// a one-line reason: "not a replay file", "made by a newer game (format 3)", "truncated",
// "damaged (checksum)", … Every count and value is checked against the limits above.
bool decode(std::span<const uint8_t> bytes, Replay& out, std::string& why);

// The file's checksum (CRC-32, as zlib computes it) over `bytes`.
uint32_t checksum(std::span<const uint8_t> bytes);

// The hash used for track descriptions (FNV-1a, 64 bits).
uint64_t hashBytes(std::string_view bytes);

}  // namespace zel::replay

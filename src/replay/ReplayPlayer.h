#pragma once
// Plays a recorded run back in its level (--replay FILE).
//
// Re-simulating (headless): the level starts on the clocks it loaded on in the recording, each
// frame lasts as long as it did there (a window's frames, at the screen's pace; else 1/60 s),
// the car drives on the recorded inputs, each written at the tap it was read at, and the driver's
// actions (engine key, level buttons, pause key) are done again where they happened; the car
// reads no keys or buttons meanwhile. At the end it tells whether the finish time and the car's
// final pose are the recorded ones: for a run recorded by the same build, they are to the bit.
// (A format 1 file keeps no clocks: its run is re-simulated on 1/60 s frames from a fresh clock.)
//
// Following the poses (windowed): the car is steered onto the recorded poses, interpolated, by
// the speed that takes it to the next one at every step, and the recorded actions are done at
// their physics step (while the level stands paused, the next one as many frames after the one
// before as in the recording), so the cameras, the gauges, the props and the level's dialogs
// work as they did.
#include "platform/core/component.h"
#include "platform/core/world.h"
#include "replay/replay_file.h"

#include <optional>
#include <string>

namespace zel {

class Game_Manager;
class TorqCarControllerV2;

class ReplayPlayer : public WorldService {
public:
    enum class Mode { Resimulate, FollowPoses };

    explicit ReplayPlayer(World& world) : world_(world) {}

    // Plays `run` in the next level that loads (its own level: the caller loads it).
    void play(replay::Replay run, std::string file, Mode mode);
    // Ends the process a second after the run is over (headless runs without a scenario).
    bool quitWhenOver = false;

    bool active() const { return loaded_; }
    bool over() const { return state_ == State::Over; }
    Mode mode() const { return mode_; }
    const replay::Replay& run() const { return run_; }
    const std::string& file() const { return file_; }
    uint32_t steps() const { return steps_; }
    // Steps to the finish in the playback, or -1.
    int32_t finishStep() const { return finishStep_; }
    const std::optional<replay::Pose>& finalPose() const { return finalPose_; }

    void onFrameStart() override;
    void onBeforePhysicsStep() override;
    void onPhysicsDone() override;
    void onLateFrame() override;
    void onFrameEnd() override;

    // From the driver component's own step, which runs after the car's: the actions done inside a
    // physics step (a computer driver's), or the car's speed towards the next pose.
    void stepActions();

private:
    enum class State { Waiting, Playing, Over };
    void begin(Game_Manager& gm, TorqCarControllerV2& car);
    // Writes the recorded inputs of tap `tap` into the car.
    void applyInputs(uint32_t tap);
    void doActions(replay::EventPhase phase, uint32_t tap, bool backKeyOnly = false);
    void doAction(const replay::Event& e);
    void followPoses();
    // The actions whose step and tap the playback has reached (following the poses).
    void pressDueActions();
    void checkEnd();

    World& world_;
    bool loaded_ = false;
    Mode mode_ = Mode::Resimulate;
    replay::Replay run_;
    std::string file_;
    State state_ = State::Waiting;
    Ref<Game_Manager> gm_;
    Ref<TorqCarControllerV2> car_;
    uint32_t taps_ = 0, steps_ = 0;
    size_t frames_ = 0;  // frames since the level's load
    size_t nextInput_ = 0, nextStepAction_ = 0;
    uint32_t lastActionTap_ = 0, tapsAtLastAction_ = 0;
    int32_t finishStep_ = -1;
    std::optional<replay::Pose> finalPose_;
    float overFor_ = 0;
};

// Sits on the replayed car: its physics step comes after the car's, where a computer driver's
// presses came in the recording.
class ReplayDriver : public Component {
public:
    void fixedUpdate() override;
};

}  // namespace zel

#pragma once
// Records the player's run in a level, from the car's first physics step on the road to the
// level's end, and keeps its results.
//
// What it records (replay_file.h): the car's inputs at every tap — before each physics step and at
// the end of each frame — whenever they changed, exactly as the car reads them; the driver's own
// actions (engine key, level buttons, pause key) at the tap they followed; the car's simulated
// pose every few steps; the clocks as the level loaded and, in a window, how long each frame
// from then on lasted. It only reads: a recorded run is the same run as an unrecorded one.
//
// When the level ends it works out the results (finish time, best time, coins earned, put-backs,
// how far along the track the car got), keeps a beaten best time in the settings store and, when
// the run is the level's fastest, writes it as the level's replay file.
//
// A world service: the level template's RunRecording component makes it when a level loads.
#include "platform/core/world.h"
#include "replay/replay_file.h"
#include "vehicle/CarRunObserver.h"

#include <optional>
#include <string>

namespace zel {

class Game_Manager;
class TrackBuilder;
class TorqCarControllerV2;
namespace ui {
class Button;
}

// The level's car when a run starts: on the road (active, its body made) in a level that has
// not ended, else null; `gm` gets the level controller.
TorqCarControllerV2* carStartingARun(Game_Manager*& gm);
// Whether the level has just failed or been completed (its end sequence may not have run yet);
// `complete` says which. The recording and its playback end their runs by this one rule.
bool levelEnded(const Game_Manager& gm, bool& complete);

class RunRecorder : public WorldService, public CarRunObserver {
public:
    explicit RunRecorder(World& world);
    ~RunRecorder() override;

    // Off while a recording is played back (--replay): that run is not a player's, so its results
    // are shown but no best time or replay file is kept.
    bool keepsRuns = true;

    struct Results {
        bool complete = false;
        float finishTime = -1;            // seconds, when complete
        std::optional<float> bestBefore;  // this level and car, before the run
        std::optional<float> best;        // after it
        bool newBest = false;
        int coinsEarned = 0;
        int repositions = 0, respawns = 0;
        std::optional<float> distanceShare;  // 0 .. 1 along the track
        std::string replayFile;              // written for this run, else ""
    };

    bool recording() const { return state_ == State::Recording; }
    // The run so far (or the last run, once it ended).
    const replay::Replay& run() const { return run_; }
    // The results, once the level has run its end sequence.
    const std::optional<Results>& results() const { return results_; }
    // Works the results out now if the level's end sequence has run (asked after the frame's
    // updates, once the sequence has paid the level's coins); true when there are results.
    bool ensureResults();
    // Frames kept so far from the level's load (0 on the headless 1/60 s frames).
    size_t frames() const { return frames_.empty() ? run_.frameMicros.size() : frames_.size(); }
    int repositions() const { return repositions_; }
    int respawns() const { return respawns_; }
    // Metres along the track's driving line where the car was last seen on the road.
    float progress() const { return progress_; }
    // How far along the track the car has got (furthest point on the road), or none without a track.
    std::optional<float> distanceShare() const;

    // The level is loading (its RunRecording wakes): the clocks as they stand now start its
    // recording, and its frames are kept from the next one on.
    void levelLoading();
    // The level is going (another scene loads, or it loads again): no more of its frames.
    void levelLeft();

    void onFrameStart() override;
    void onBeforePhysicsStep() override;
    void onPhysicsDone() override;
    void onLateFrame() override;

    void driverToggledEngine(TorqCarControllerV2& car) override;
    void carPutBack(TorqCarControllerV2& car, bool atCheckpoint) override;

private:
    enum class State { Waiting, Recording, Ended, Done };
    void begin(Game_Manager& gm, TorqCarControllerV2& car);
    void tap();
    // Keeps how long this frame lasted, while the level's run has not ended.
    void keepFrame();
    void takePose();
    void note(replay::EventKind kind, std::string target = {});
    void buttonPressed(ui::Button& b);
    // Stops the recording when the level has just failed or been completed.
    void checkEnd();
    void finish();
    void saveIfFastest(float seconds);
    void detach();

    World& world_;
    State state_ = State::Waiting;
    Ref<Game_Manager> gm_;
    Ref<TorqCarControllerV2> car_;
    Ref<TrackBuilder> track_;  // the level's, found once a run
    replay::Replay run_;
    replay::Inputs last_;
    bool haveLast_ = false;
    bool physicsDone_ = false;  // this frame's physics steps have run
    bool full_ = false;         // the run outgrew what a replay file keeps
    replay::LevelClock clock_;  // as the level began to load
    std::vector<uint32_t> frames_;  // from the level's load
    bool keepsFrames_ = false;      // on from the level's load to the end of its run, on a frame clock
    bool framesLost_ = false;       // a frame could not be kept: the run cannot be re-simulated
    bool endedComplete_ = false;
    int coinsAtStart_ = 0;
    int repositions_ = 0, respawns_ = 0;
    float progress_ = 0, furthest_ = 0;
    bool onLine_ = false;
    std::optional<Results> results_;
};

}  // namespace zel

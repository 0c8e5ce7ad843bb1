/*
 * Drives one run through four states, Waiting, Recording, Ended and Done, from the callbacks of a
 * frame. onBeforePhysicsStep begins a run once a car is ready and counts its steps; checkEnd
 * closes it, and ensureResults holds back finish until the level's end flags are up. Inputs and
 * actions are both placed by the counter run_.taps, so moving or dropping a tap shifts everything
 * recorded after it. Frame lengths are gathered separately in frames_, from the level's load on,
 * and join the run only when it ends. A new level controller sends the state back to Waiting.
 */
#include "replay/RunRecorder.h"

#include "data/best_times.h"
#include "data/data_utility.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/level_support.h"
#include "garage/Store_Manager.h"
#include "platform/app/build_info.h"
#include "platform/app/report.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/reflect/registry.h"
#include "platform/store/atomic_file.h"
#include "platform/store/data_dir.h"
#include "platform/time/time.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_system.h"
#include "replay/track_hash.h"
#include "track/TrackBuilder.h"
#include "vehicle/TorqCarControllerV2.h"

#include <cmath>

namespace zel {

namespace {

// The level template's hook: makes the world's recorder when a level loads, and tells it when
// the level goes.
class RunRecording : public Component {
public:
    void awake() override { world().service<RunRecorder>().levelLoading(); }
    void onDestroy() override {
        // Looks the recorder up without making one, since it may be gone before the level's
        // objects are.
        if (RunRecorder* rec = world().findService<RunRecorder>()) rec->levelLeft();
    }
};

// Filled by position: the order must stay that of replay::Inputs, and two floats swapped here
// would still compile.
replay::Inputs inputsOf(const TorqCarControllerV2& c) {
    return {c.gasInput, c.brakeInput, c.steerInput, c.handbrakeInput, c.boostInput, c.reversing, c.AIController};
}

// Taps while the level is paused count too; a run paused for days stops growing its file.
constexpr uint32_t kMaxTaps = 0x7FFFFFF0u;

}  // namespace

ZEL_COMPONENT(RunRecording, "RunRecording") {}

// `gm` is written even when the result is null.
TorqCarControllerV2* carStartingARun(Game_Manager*& gm) {
    gm = Game_Manager::instance.get();
    TorqCarControllerV2* car = gm ? gm->carController() : nullptr;
    if (!car || !car->rigid || !car->gameObject().activeInHierarchy() || gm->isComplete || gm->isFail) return nullptr;
    return car;
}

// Completion wins when the level shows both ends; a failure is a true result with `complete`
// false.
bool levelEnded(const Game_Manager& gm, bool& complete) {
    complete = gm.isComplete || gm.current_Status == Game_Manager::Game_Complete;
    return complete || gm.isFail || gm.current_Status == Game_Manager::Game_Failed;
}

RunRecorder::RunRecorder(World& world) : world_(world) {}

RunRecorder::~RunRecorder() { detach(); }

// Can run more than once for a run. The button hook captures this recorder, so it has to be
// cleared before the recorder goes.
void RunRecorder::detach() {
    if (TorqCarControllerV2* c = car_.get(); c && c->runObserver == this) c->runObserver = nullptr;
    if (auto* ui = world_.findService<ui::UiSystem>()) ui->buttonPressed = nullptr;
}

// The clocks must be copied here, because begin() runs only at a later physics step. The space
// reserved holds about 273 seconds of frames at 60 a second.
void RunRecorder::levelLoading() {
    const TimeState& t = world_.time();
    clock_ = {t.time, t.unscaledTime, t.fixedTime, t.fixedAccumulator, t.frameCount, t.timeScale};
    frames_.clear();
    frames_.reserve(16384);
    keepsFrames_ = true;
    framesLost_ = false;
}

// A run that ended has already moved its frames into run_, so this drops only those of an
// unfinished one.
void RunRecorder::levelLeft() {
    frames_.clear();
    frames_.shrink_to_fit();
    keepsFrames_ = false;
}

void RunRecorder::keepFrame() {
    if (!keepsFrames_) return;
    const int64_t us = world_.time().frameMicros;
    // Lengths are kept in 32 bits, which ends at about 71 minutes for a single frame.
    if (us > 0 && us <= UINT32_MAX && frames_.size() < replay::kMaxFrames) {
        frames_.push_back(static_cast<uint32_t>(us));
        return;
    }
    // A headless frame: the run is on the 1/60 s frames, which a re-simulation has anyway.
    if (us > 0) {
        framesLost_ = true;
        log::info("a frame of {} us, or more than {} frames: the run is timed on but cannot be re-simulated", us, replay::kMaxFrames);
    }
    // One frame missing would shift all the later ones, so the whole list goes and no more are
    // kept until a level loads again.
    frames_.clear();
    keepsFrames_ = false;
}

void RunRecorder::begin(Game_Manager& gm, TorqCarControllerV2& car) {
    gm_ = &gm;
    car_ = &car;
    track_ = TrackBuilder::current(world_);
    run_ = {};
    run_.gameVersion = build_info::version();
    run_.level = level::sceneName();
    run_.car = Store_Manager::current_vehicle_no;
    run_.trackHash = trackHash(world_);
    run_.stepSeconds = world_.time().fixedDeltaTime;
    run_.clock = clock_;
    run_.poses.reserve(2048);
    run_.inputs.reserve(8192);
    // framesLost_ is not reset with these: it belongs to the level's load, and a frame may have
    // been lost before the car was ready.
    haveLast_ = full_ = endedComplete_ = false;
    repositions_ = respawns_ = 0;
    progress_ = furthest_ = 0;
    onLine_ = false;
    results_.reset();
    coinsAtStart_ = data_utility::instance ? data_utility::instance->total_cash : 0;
    car.runObserver = this;
    world_.service<ui::UiSystem>().buttonPressed = [this](ui::Button& b) { buttonPressed(b); };
    state_ = State::Recording;
}

void RunRecorder::onFrameStart() {
    keepFrame();
    // The level was left or reloaded: that run ends with it, unfinished.
    if (state_ != State::Waiting && (!gm_ || gm_.get() != Game_Manager::instance.get())) {
        // run_ and results_ are left as they are, so the last run can still be read until begin()
        // replaces it.
        detach();
        state_ = State::Waiting;
        gm_.reset();
        car_.reset();
        return;
    }
    if (state_ == State::Recording && Input::GetButtonDown("Pause")) note(replay::EventKind::PauseKey);
}

void RunRecorder::onBeforePhysicsStep() {
    if (state_ == State::Waiting) {
        Game_Manager* gm = nullptr;
        TorqCarControllerV2* car = carStartingARun(gm);
        if (!car) return;
        begin(*gm, *car);
    }
    if (state_ != State::Recording) return;
    // Checked before this step is counted: if the level ended in step 10 and the frame has another
    // step to go, finishStep is 10, not 11.
    checkEnd();
    if (state_ != State::Recording) return;
    if (!full_ && run_.steps >= replay::kMaxSteps) {
        full_ = true;
        log::info("the run outlasts a replay ({} steps): it is timed on but no longer recorded", replay::kMaxSteps);
    }
    if (!full_) {
        // Taken before the step is counted, so the first pose is the one at step 0 and pose i
        // belongs to step i * kPoseEvery, which is how poseAt() reads them back.
        if (run_.steps % replay::kPoseEvery == 0) takePose();
        tap();
    }
    // Goes on when the recording is full, because the finish time is still needed.
    ++run_.steps;
}

void RunRecorder::onPhysicsDone() {
    physicsDone_ = true;
    if (state_ == State::Recording) checkEnd();
}

void RunRecorder::onLateFrame() {
    // A frame gives one tap for each step and one more here: three for a frame of two steps, one
    // for a frame without any.
    if (state_ == State::Recording && !full_) tap();
    // What happens from here to the next frame's physics (the next frame's input above all)
    // counts as that frame's start.
    physicsDone_ = false;
    ensureResults();
}

void RunRecorder::tap() {
    TorqCarControllerV2* car = car_.get();
    if (!car) return;
    if (run_.taps >= kMaxTaps) {
        full_ = true;
        return;
    }
    const replay::Inputs in = inputsOf(*car);
    // Compared by bits, as 0 and -0 are equal to == but would not play back the same. The first
    // tap of a run is stored whatever it holds.
    if (!haveLast_ || !replay::sameBits(in, last_)) {
        run_.inputs.push_back({run_.taps, in});
        last_ = in;
        haveLast_ = true;
    }
    ++run_.taps;
}

void RunRecorder::takePose() {
    TorqCarControllerV2* car = car_.get();
    if (!car || !car->rigid) return;
    const Vector3 p = car->rigid->position();
    run_.poses.push_back({p, car->rigid->rotation()});
    // How far along the track: the nearest point of the driving line near the last one, or
    // anywhere after a put-back; only while the car is on or just over the road.
    TrackBuilder* track = track_.get();
    if (!track || track->drivingLine().empty()) return;
    const track::DrivingLine& line = track->drivingLine();
    float off = 0;
    // With progress_ at 500 only 480 to 560 is searched, so another stretch of road passing close
    // by is not taken for this one.
    float s = line.project(p, progress_ - 20.f, progress_ + 60.f, &off);
    if (!onLine_ || off > 20.f) s = line.project(p, -1.f, line.length() + 1.f, &off);
    // Between 15 and 20 off, the near answer is dropped and progress_ stands still; the next pose
    // then searches the whole line.
    onLine_ = off < 15.f;
    if (!onLine_) return;
    progress_ = s;
    furthest_ = std::max(furthest_, std::min(s, line.finish));
}

std::optional<float> RunRecorder::distanceShare() const {
    TrackBuilder* track = track_.get();
    if (!track || track->drivingLine().empty() || !(track->drivingLine().finish > 0)) return std::nullopt;
    // Poses are taken only every few steps, so the last one may lie short of the finish of a
    // completed run.
    if (results_ && results_->complete) return 1.f;
    return mathf::Clamp01(furthest_ / track->drivingLine().finish);
}

void RunRecorder::note(replay::EventKind kind, std::string target) {
    // Without a tap there is nothing to follow, and taps - 1 would wrap round to the largest
    // number.
    if (state_ != State::Recording || full_ || run_.taps == 0) return;
    replay::Event e;
    e.tap = run_.taps - 1;
    e.step = run_.steps;
    e.kind = kind;
    // The step is asked about first: physicsDone_ is still false during the steps and would give
    // FrameStart.
    e.phase = world_.time().inFixedStep ? replay::EventPhase::InStep
              : physicsDone_            ? replay::EventPhase::AfterSteps
                                        : replay::EventPhase::FrameStart;
    e.target = std::move(target);
    run_.events.push_back(std::move(e));
}

void RunRecorder::buttonPressed(ui::Button& b) {
    const std::string path = b.gameObject().path();
    // Left out rather than cut, since a shortened path would no longer name this button.
    if (path.size() <= replay::kMaxButtonPathBytes) note(replay::EventKind::Button, path);
}

void RunRecorder::driverToggledEngine(TorqCarControllerV2& car) {
    if (&car == car_.get()) note(replay::EventKind::EngineKey);
}

// Put-backs are counted for the results but not noted as actions.
void RunRecorder::carPutBack(TorqCarControllerV2& car, bool atCheckpoint) {
    if (&car != car_.get() || state_ != State::Recording) return;
    if (atCheckpoint) ++respawns_;
    else ++repositions_;
    onLine_ = false;  // look for the car anywhere along the line next time
}

void RunRecorder::checkEnd() {
    Game_Manager* gm = gm_.get();
    TorqCarControllerV2* car = car_.get();
    bool complete = false;
    if (!gm || !levelEnded(*gm, complete)) return;
    endedComplete_ = complete;
    if (complete) run_.finishStep = static_cast<int32_t>(run_.steps);
    if (car && car->rigid) run_.finalPose = {car->rigid->position(), car->rigid->rotation()};
    // From here frames() counts the run's own list, as frames_ is empty.
    run_.frameMicros = std::move(frames_);
    frames_.clear();
    keepsFrames_ = false;
    state_ = State::Ended;
    detach();
}

// levelEnded() also accepts the status alone, while this waits for the flags, so Ended can outlast
// a frame.
bool RunRecorder::ensureResults() {
    if (results_) return true;
    if (state_ != State::Ended) return false;
    Game_Manager* gm = gm_.get();
    // The end sequence has not run yet (it runs in the level controller's update).
    if (!gm || !(gm->isComplete || gm->isFail)) return false;
    finish();
    return true;
}

void RunRecorder::finish() {
    Game_Manager* gm = gm_.get();
    Results r;
    r.complete = gm && gm->isComplete;
    r.repositions = repositions_;
    r.respawns = respawns_;
    // The difference from the run's start: 500 coins then and 620 now make 120 earned.
    if (data_utility* store = data_utility::instance.get()) r.coinsEarned = store->total_cash - coinsAtStart_;
    if (r.complete) {
        // A level whose fail was seen first and that still completed: timed to the end of the recording.
        if (!endedComplete_) run_.finishStep = static_cast<int32_t>(run_.steps);
        r.finishTime = run_.finishTime();
        // Read before the offer below, which may replace it.
        r.bestBefore = best_times::get(run_.level, run_.car);
        // keepsRuns comes first so that a playback never reaches the offer.
        r.newBest = keepsRuns && best_times::offer(run_.level, run_.car, r.finishTime);
        r.best = best_times::get(run_.level, run_.car);
    }
    results_ = r;
    // Needs results_ set by the line before, since distanceShare() reads its `complete` from
    // there.
    results_->distanceShare = distanceShare();
    if (r.complete && !full_ && !framesLost_ && keepsRuns) saveIfFastest(r.finishTime);
    state_ = State::Done;
}

// Best times are kept by level and car but the replay by level alone, so a car's new best may
// still leave the stored run in place.
void RunRecorder::saveIfFastest(float seconds) {
    const std::filesystem::path path = best_times::replayPath(run_.level);
    if (path.empty()) return;
    // The stored run stays while it is faster and of this track. One this game cannot read (a
    // newer game's, a damaged one) is kept aside rather than written over.
    if (fileKind(path) != FileKind::Missing) {
        std::string why;
        replay::Replay stored;
        auto bytes = readWholeFile(path, &why, replay::kMaxReplayBytes);
        if (bytes && replay::decode(*bytes, stored, why)) {
            // An equal time keeps the stored run; one from a different track is replaced however
            // fast it was.
            if (stored.trackHash == run_.trackHash && stored.finished() && stored.finishTime() <= seconds) return;
        } else {
            const std::filesystem::path kept = keepDamagedFile(path);
            log::info("the stored run {} cannot be read ({}): kept as {}", path.string(), why, kept.string());
            if (kept.empty()) return;
        }
    }
    std::string why;
    if (!ensureDir(path.parent_path(), &why)) {
        log::warn("the best run of {} is not kept: {}", run_.level, why);
        return;
    }
    const std::vector<uint8_t> bytes = replay::encode(run_);
    if (!replaceFileAtomically(path, bytes, &why)) {
        log::warn("the best run of {} is not kept: {}", run_.level, why);
        return;
    }
    // Set only once the file is written, so an empty name tells that this run has none.
    results_->replayFile = path.filename().string();
    log::info("best run of {} kept as {} ({} bytes)", run_.level, path.string(), bytes.size());
}

ZEL_REPORT_SECTION("results") {
    RunRecorder* rec = world.findService<RunRecorder>();
    if (!rec || !Game_Manager::instance) return std::nullopt;
    // Rounds to hundredths, 61.237 to 61.24; a missing value becomes null.
    auto r2 = [](std::optional<float> v) {
        return v ? nlohmann::json(std::round(static_cast<double>(*v) * 100.0) / 100.0) : nlohmann::json();
    };
    const auto& res = rec->results();
    const replay::Replay& run = rec->run();
    nlohmann::json j;
    // "none" also covers a run that has ended but whose results are not worked out yet.
    j["result"] = !res ? (rec->recording() ? "driving" : "none") : res->complete ? "complete" : "failed";
    j["finish_time"] = res && res->complete ? r2(res->finishTime) : nlohmann::json();
    j["best_time"] = res ? r2(res->best) : r2(best_times::get(run.level, run.car));
    j["best_before"] = res ? r2(res->bestBefore) : nlohmann::json();
    j["new_best"] = res && res->newBest;
    j["coins_earned"] = res ? res->coinsEarned : 0;
    j["repositions"] = rec->repositions();
    j["respawns"] = rec->respawns();
    const std::optional<float> share = rec->distanceShare();
    j["distance_share"] = share ? nlohmann::json(std::round(static_cast<double>(*share) * 1000.0) / 1000.0) : nlohmann::json();
    j["replay_file"] = res && !res->replayFile.empty() ? nlohmann::json(res->replayFile) : nlohmann::json();
    j["recording"] = {{"steps", run.steps}, {"taps", run.taps}, {"poses", run.poses.size()},
                      {"input_changes", run.inputs.size()}, {"actions", run.events.size()}, {"frames", rec->frames()}};
    return j;
}

}  // namespace zel

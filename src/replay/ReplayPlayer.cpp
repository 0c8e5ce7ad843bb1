#include "replay/ReplayPlayer.h"

#include "gameplay/Game_Manager.h"
#include "gameplay/LevelDriver.h"
#include "platform/app/report.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/os/os.h"
#include "platform/physics/rigidbody.h"
#include "platform/reflect/registry.h"
#include "platform/time/time.h"
#include "platform/ui/button.h"
#include "replay/RunRecorder.h"
#include "vehicle/TorqCarControllerV2.h"

#include <cmath>

namespace zel {

ZEL_COMPONENT(ReplayDriver, "ReplayDriver") {}

void ReplayDriver::fixedUpdate() {
    if (ReplayPlayer* p = world().findService<ReplayPlayer>()) p->stepActions();
}

namespace {
// A re-simulation that has gone this far past the recorded end without finishing has drifted.
constexpr uint32_t kOvertimeSteps = 250;
}  // namespace

void ReplayPlayer::play(replay::Replay run, std::string file, Mode mode) {
    run_ = std::move(run);
    file_ = std::move(file);
    mode_ = mode;
    loaded_ = true;
    state_ = State::Waiting;
    // A played-back run is not a player's: its results are shown, not kept.
    world_.service<RunRecorder>().keepsRuns = false;
    frames_ = 0;
    if (mode_ != Mode::Resimulate) return;
    // Called before the level loads: it loads on the recorded clocks, and its first frame lasts
    // as long as the recorded one.
    TimeState& t = world_.time();
    const replay::LevelClock& c = run_.clock;
    t.time = c.time;
    t.unscaledTime = c.unscaledTime;
    t.fixedTime = c.fixedTime;
    t.fixedAccumulator = c.fixedAccumulator;
    t.frameCount = static_cast<long>(c.frameCount);
    t.timeScale = c.timeScale;
    if (!run_.frameMicros.empty()) t.nextFrameMicros = run_.frameMicros.front();
}

void ReplayPlayer::begin(Game_Manager& gm, TorqCarControllerV2& car) {
    gm_ = &gm;
    car_ = &car;
    taps_ = steps_ = 0;
    nextInput_ = nextStepAction_ = 0;
    lastActionTap_ = tapsAtLastAction_ = 0;
    finishStep_ = -1;
    finalPose_.reset();
    car.externalInput = true;
    state_ = State::Playing;
}

void ReplayPlayer::onFrameStart() {
    if (!loaded_) return;
    ++frames_;
    Game_Manager* gm = Game_Manager::instance.get();
    if (state_ == State::Waiting && gm && gm->current_car) {
        // The driver component goes on the car before it wakes, so that its step runs in the
        // car's first one; the level's keyboard driver stays off.
        GameObject& car = *gm->current_car;
        if (!car.GetComponent<ReplayDriver>()) car.AddComponent<ReplayDriver>();
        for (LevelDriver* d : world_.findObjectsOfType<LevelDriver>(true)) d->setEnabled(false);
    }
    if (state_ == State::Playing && mode_ == Mode::Resimulate) doActions(replay::EventPhase::FrameStart, taps_ - 1);
    // A pause holds the steps but not the frames: its resume comes by the taps.
    if (state_ == State::Playing && mode_ == Mode::FollowPoses) pressDueActions();
    if (state_ == State::Over && quitWhenOver) {
        overFor_ += 1.f / 60.f;
        if (overFor_ > 1.f) os::Quit();
    }
}

void ReplayPlayer::onBeforePhysicsStep() {
    if (!loaded_) return;
    if (state_ == State::Waiting) {
        // The run starts where the recording's did.
        Game_Manager* gm = nullptr;
        TorqCarControllerV2* car = carStartingARun(gm);
        if (!car) return;
        begin(*gm, *car);
    }
    if (state_ != State::Playing) return;
    // As the recording did: the end first, then this step's tap.
    checkEnd();
    if (state_ != State::Playing) return;
    if (mode_ == Mode::Resimulate) {
        applyInputs(taps_);
    } else {
        pressDueActions();
    }
    ++taps_;
    ++steps_;
}

void ReplayPlayer::onPhysicsDone() {
    if (state_ != State::Playing) return;
    checkEnd();
    if (state_ != State::Playing || mode_ != Mode::Resimulate) return;
    doActions(replay::EventPhase::AfterSteps, taps_ - 1);
    // The end-of-frame tap's inputs, in place before the car's frame reads them.
    applyInputs(taps_);
}

void ReplayPlayer::onLateFrame() {
    if (state_ == State::Playing) ++taps_;
}

void ReplayPlayer::onFrameEnd() {
    // The next frame lasts as long as the recorded one (past the recorded frames: 1/60 s).
    if (loaded_ && mode_ == Mode::Resimulate && frames_ < run_.frameMicros.size()) world_.time().nextFrameMicros = run_.frameMicros[frames_];
    // The pause key is read in the next frame: it goes into the input now.
    if (state_ == State::Playing && mode_ == Mode::Resimulate) doActions(replay::EventPhase::FrameStart, taps_ - 1, true);
}

void ReplayPlayer::stepActions() {
    if (state_ != State::Playing) return;
    if (mode_ == Mode::Resimulate) doActions(replay::EventPhase::InStep, taps_ - 1);
    else followPoses();
}

void ReplayPlayer::applyInputs(uint32_t tap) {
    TorqCarControllerV2* car = car_.get();
    while (nextInput_ < run_.inputs.size() && run_.inputs[nextInput_].tap < tap) ++nextInput_;
    if (!car || nextInput_ >= run_.inputs.size() || run_.inputs[nextInput_].tap != tap) return;
    const replay::Inputs& in = run_.inputs[nextInput_++].inputs;
    car->gasInput = in.gas;
    car->brakeInput = in.brake;
    car->steerInput = in.steer;
    car->handbrakeInput = in.handbrake;
    car->boostInput = in.boost;
    car->reversing = in.reversing;
    car->AIController = in.computerDriven;
}

void ReplayPlayer::doActions(replay::EventPhase phase, uint32_t tap, bool backKeyOnly) {
    // Actions are few (a handful a run): a walk over them costs nothing.
    for (const replay::Event& e : run_.events) {
        if (e.tap != tap || e.phase != phase) continue;
        const bool back = e.kind == replay::EventKind::PauseKey;
        if (phase == replay::EventPhase::FrameStart && back != backKeyOnly) continue;
        doAction(e);
    }
}

void ReplayPlayer::doAction(const replay::Event& e) {
    switch (e.kind) {
        case replay::EventKind::EngineKey:
            if (TorqCarControllerV2* car = car_.get()) car->KillOrStartEngine();
            break;
        case replay::EventKind::PauseKey: {
            // Whichever key pauses here: pressed now, let go in the next frame.
            InputSystem& input = Input::system();
            for (BindDevice d : {BindDevice::Keyboard, BindDevice::Controller}) {
                for (int slot = 0; slot < Bindings::kSlotsPerDevice; ++slot) {
                    const std::string& key = input.bindings().key(Bindings::Pause, d, slot);
                    if (key.empty()) continue;
                    input.setKey(key, true);
                    input.setKey(key, false);
                    return;
                }
            }
            log::warn("replay: no key pauses the game now");
            break;
        }
        case replay::EventKind::Button: {
            GameObject* go = world_.find(e.target);
            auto* b = go ? go->GetComponent<ui::Button>() : nullptr;
            if (!b || !b->press()) log::warn("replay: the button {} cannot be pressed now", e.target);
            break;
        }
    }
}

void ReplayPlayer::pressDueActions() {
    // An action is due at its step. While the level stands still (paused: the steps stop, the
    // frames go on) the next one comes as many frames after the one before as in the recording.
    while (nextStepAction_ < run_.events.size()) {
        const replay::Event& e = run_.events[nextStepAction_];
        const bool frozen = Time::timeScale() == 0 && nextStepAction_ > 0;
        const bool due = steps_ >= e.step || (frozen && taps_ - tapsAtLastAction_ >= e.tap - lastActionTap_);
        if (!due) return;
        doAction(e);
        lastActionTap_ = e.tap;
        tapsAtLastAction_ = taps_;
        ++nextStepAction_;
    }
}

void ReplayPlayer::followPoses() {
    TorqCarControllerV2* car = car_.get();
    Rigidbody* body = car ? car->rigid.get() : nullptr;
    if (!body || body->isKinematic) return;  // held by a put-back: where the recording has it too
    // Where the recording had the car at the end of this step: the body is given the speed that
    // takes it there, so its wheels, gauges and the cameras see a car that drives.
    const replay::Pose target = run_.poseAt(static_cast<float>(steps_) * run_.stepSeconds);
    const float dt = run_.stepSeconds;
    const Vector3 at = body->position();
    if (vec::Distance(at, target.position) > 5.f) {
        // A put-back: there at once.
        car->transform().setPositionAndRotation(target.position, target.rotation);
        body->setVelocity(vec::zero);
        body->setAngularVelocity(vec::zero);
        return;
    }
    body->setVelocity((target.position - at) / dt);
    Quaternion turn = target.rotation * glm::inverse(body->rotation());
    if (turn.w < 0) turn = -turn;
    const float angle = 2.f * std::acos(std::clamp(turn.w, -1.f, 1.f));
    const float s = std::sqrt(std::max(0.f, 1.f - turn.w * turn.w));
    const Vector3 axis = s > 1e-6f ? Vector3(turn.x, turn.y, turn.z) / s : Vector3(0, 1, 0);
    body->setAngularVelocity(axis * (angle / dt));
}

void ReplayPlayer::checkEnd() {
    Game_Manager* gm = gm_.get();
    TorqCarControllerV2* car = car_.get();
    if (!gm || !car) {
        state_ = State::Over;
        return;
    }
    bool complete = false;
    const bool ended = levelEnded(*gm, complete);
    const bool overtime = steps_ > run_.steps + kOvertimeSteps;
    if (!ended && !overtime) return;
    if (complete) finishStep_ = static_cast<int32_t>(steps_);
    if (car->rigid) finalPose_ = replay::Pose{car->rigid->position(), car->rigid->rotation()};
    if (overtime) log::warn("replay: {} steps past the recorded end without finishing", kOvertimeSteps);
    state_ = State::Over;
}

ZEL_REPORT_SECTION("replay") {
    ReplayPlayer* p = world.findService<ReplayPlayer>();
    if (!p || !p->active()) return std::nullopt;
    const replay::Replay& r = p->run();
    auto time = [&](int32_t step) {
        return step >= 0 ? nlohmann::json(std::round(static_cast<double>(step) * r.stepSeconds * 100.0) / 100.0) : nlohmann::json();
    };
    nlohmann::json j;
    j["file"] = p->file();
    j["level"] = r.level;
    j["car"] = r.car;
    j["game_version"] = r.gameVersion;
    j["mode"] = p->mode() == ReplayPlayer::Mode::Resimulate ? "resimulate" : "follow_poses";
    j["state"] = p->over() ? "over" : "playing";
    j["recorded"] = {{"steps", r.steps}, {"finish_time", time(r.finishStep)}, {"frames", r.frameMicros.size()}};
    j["played"] = {{"steps", p->steps()}, {"finish_time", time(p->finishStep())}};
    if (p->mode() == ReplayPlayer::Mode::Resimulate && p->over()) {
        const bool timeMatches = p->finishStep() == r.finishStep;
        const auto& fp = p->finalPose();
        const double gap = fp ? static_cast<double>(glm::length(fp->position - r.finalPose.position)) : -1.0;
        const bool poseMatches = fp && *fp == r.finalPose;
        j["finish_time_matches"] = timeMatches;
        j["pose_matches"] = poseMatches;
        j["pose_gap_m"] = gap >= 0 ? nlohmann::json(gap) : nlohmann::json();
        j["matches"] = timeMatches && poseMatches;
    }
    return j;
}

}  // namespace zel

// The computer driver: the --autodrive start-up hook and the service that seats it in every
// level's car, the speed plan over the track's driving line, steering and pedals each physics
// step, the recoveries (respawn dialog, backing away, the reposition button) and the run
// report's "autodrive" section.
#include "autodrive/TorqAICarController.h"

#include "gameplay/Game_Manager.h"
#include "gameplay/LevelButtons.h"
#include "platform/app/app.h"
#include "platform/app/report.h"
#include "platform/log/log.h"
#include "platform/os/os.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/reflect/registry.h"
#include "platform/scene/scene_manager.h"
#include "platform/time/time.h"
#include "track/TrackBuilder.h"
#include "vehicle/TorqCarControllerV2.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {

namespace torq_ai {

// With --autodrive: gives the level's car a computer driver as soon as the level has spawned it,
// and in a headless run without a scenario ends the run a moment after the level is over, so that
// level runs cost only the time they take (a scenario decides for itself when to stop).
class AutodriveService : public WorldService {
public:
    AutodriveService(World& w) : world_(w) {}
    bool quitWhenOver = false;

    void onFrameStart() override {
        TorqAICarController* ai = TorqAICarController::onTheLevelsCar();
        if (!ai || !quitWhenOver) return;
        if (ai->finishTime >= 0 || ai->failed) {
            ended_ += 1.f / 60.f;
            if (ended_ > 1.5f) os::Quit();
        } else {
            ended_ = 0;
        }
    }

private:
    [[maybe_unused]] World& world_;
    float ended_ = 0;
};

[[maybe_unused]] const bool registered = (App::addStartupHook([](const Options& o) {
                                              if (!o.autodrive) return;
                                              TorqAICarController::autodrive = true;
                                              if (World* w = World::currentOrNull())
                                                  w->service<AutodriveService>().quitWhenOver =
                                                      o.headless && o.script.empty();
                                          }),
                                          true);

}  // namespace torq_ai

using namespace torq_ai;

TorqAICarController* TorqAICarController::onTheLevelsCar() {
    Game_Manager* gm = Game_Manager::instance.get();
    if (!gm || !gm->current_car) return nullptr;
    GameObject& car = *gm->current_car;
    if (auto* ai = car.GetComponent<TorqAICarController>()) return ai;
    if (!car.GetComponent<TorqCarControllerV2>()) return nullptr;
    return &car.AddComponent<TorqAICarController>();
}

void TorqAICarController::start() {
    car_ = gameObject().GetComponent<TorqCarControllerV2>();
    if (!car_) {
        log::warn("computer driver on '{}' finds no car controller to drive", gameObject().name());
        setEnabled(false);
        return;
    }
    if (car_->FrontLeftWheelCollider && car_->RearLeftWheelCollider) {
        float fz = car_->FrontLeftWheelCollider->transform().localPosition().z;
        float rz = car_->RearLeftWheelCollider->transform().localPosition().z;
        wheelBase_ = std::max(1.f, std::fabs(fz - rz));
    }
    if (findLine()) takeWheel();
}

void TorqAICarController::takeWheel() {
    // The car reads no player input while a computer driver with a line to follow drives it.
    car_->AIController = true;
    planSpeeds();
}

void TorqAICarController::onDisable() {
    release();
    if (car_) car_->AIController = false;
}

bool TorqAICarController::findLine() {
    TrackBuilder* b = TrackBuilder::current(world());
    if (!b || b->drivingLine().empty()) {
        if (!noLineLogged_)
            log::info("computer driver on '{}': this level has no driving line; the car is left to its driver",
                      gameObject().name());
        noLineLogged_ = true;
        line_ = nullptr;
        return false;
    }
    line_ = &b->drivingLine();
    return true;
}

void TorqAICarController::planSpeeds() {
    const auto& P = line_->points;
    topSpeed_ = std::max(5.f, car_->maxspeed / 3.f);
    plan_.assign(P.size(), topSpeed_);
    for (size_t i = 0; i < P.size(); ++i) {
        float v = topSpeed_;
        if (P[i].maxSpeed > 0) v = std::min(v, P[i].maxSpeed);
        float k = std::fabs(P[i].curvature);
        if (k > 1e-4f) v = std::min(v, std::sqrt(lateralGrip / k));
        plan_[i] = std::max(v, 3.f);
    }
    // Speeds it must reach at each jump's lip.
    std::vector<float> floor(P.size(), 0.f);
    for (const auto& j : line_->jumps) {
        auto it = std::lower_bound(P.begin(), P.end(), j.lip - 0.01f, [](const track::LinePoint& p, float s) { return p.s < s; });
        if (it == P.end()) continue;
        size_t i = static_cast<size_t>(it - P.begin());
        floor[i] = j.speed * jumpMargin;
        // Not so fast either that it flies past the landing.
        plan_[i] = std::min(plan_[i], std::max(j.speed * jumpCeiling, floor[i]));
        if (floor[i] > topSpeed_)
            log::info("computer driver: the jump at {:.0f} m asks {:.1f} m/s, more than this car's {:.1f}", j.lip,
                      floor[i], topSpeed_);
    }
    // Brake early enough for what comes: walk back from the end. A flight cannot brake.
    for (size_t n = P.size(); n-- > 1;) {
        size_t i = n - 1;
        float ds = std::max(0.f, P[n].s - P[i].s);
        float reach = P[n].road ? std::sqrt(plan_[n] * plan_[n] + 2.f * braking * ds) : plan_[n];
        plan_[i] = std::min(plan_[i], reach);
        plan_[i] = std::max(plan_[i], std::min(floor[i], topSpeed_));
    }
}

float TorqAICarController::plannedSpeed(float s) const {
    if (!line_ || plan_.empty()) return 0;
    const auto& P = line_->points;
    if (s <= P.front().s) return plan_.front();
    if (s >= P.back().s) return plan_.back();
    auto it = std::upper_bound(P.begin(), P.end(), s, [](float v, const track::LinePoint& p) { return v < p.s; });
    size_t b = static_cast<size_t>(it - P.begin()), a = b - 1;
    float u = (s - P[a].s) / std::max(1e-4f, P[b].s - P[a].s);
    return plan_[a] + (plan_[b] - plan_[a]) * u;
}

void TorqAICarController::release() {
    if (!car_) return;
    car_->gasInput = 0;
    car_->brakeInput = 0;
    car_->steerInput = 0;
    car_->handbrakeInput = 0;
    car_->boostInput = 1;
    car_->reversing = false;
}

void TorqAICarController::reproject(bool wide) {
    Vector3 p = transform().position();
    float from = wide ? -1.f : progress - 10.f, to = wide ? line_->length() + 1.f : progress + 30.f;
    if (!wide) {
        progress = line_->project(p, from, to);
        return;
    }
    // After a put-back: the nearest part of the line, preferring one not far behind.
    float d = 0;
    progress = line_->project(p, from, to, &d);
}

void TorqAICarController::fixedUpdate() {
    if (!car_ || !car_->enabled()) return;
    if (!line_) return;  // the track is built before any car drives: no line now, none later
    Game_Manager* gm = Game_Manager::instance.get();
    const float dt = Time::fixedDeltaTime();
    if (gm && gm->current_Status != Game_Manager::Game_Play) {
        release();
        recover(*gm, dt);
        return;
    }
    drive(dt);
    if (gm) recover(*gm, dt);
}

void TorqAICarController::drive(float dt) {
    // An engine that died (a put-back stops the car dead) is started again, as a driver would.
    if (!car_->engineRunning && !car_->engineStarting && car_->isActiveAndEnabled()) car_->driverKillOrStartEngine();
    Vector3 pos = transform().position();
    Rigidbody* body = car_->rigid.get();
    if (!body) body = gameObject().GetComponent<Rigidbody>();
    Vector3 vel = body ? body->velocity() : Vector3(0.f);
    float v = glm::length(vel);

    // Where on the line: near where it was, unless it was just put somewhere else.
    if (!havePosition_ || vec::Distance(pos, lastPosition_) > 8.f) reproject(true);
    else reproject(false);
    lastPosition_ = pos;
    havePosition_ = true;
    float off = 0;
    line_->project(pos, progress - 1.f, progress + 1.f, &off);
    track::LinePoint here = line_->at(progress);
    offLine_ = off > here.width * 0.5f + 4.f ? offLine_ + dt : 0.f;
    if (offLine_ > 1.5f) {
        reproject(true);
        offLine_ = 0;
    }

    // Steer towards a point ahead: the turn that brings the rear axle onto it.
    float ahead = lookAhead + lookAheadTime * v;
    Vector3 target = line_->at(progress + ahead).position;
    Vector3 local = glm::inverse(transform().rotation()) * (target - pos);
    float alpha = std::atan2(local.x, std::max(local.z, 0.01f));
    float dist = std::max(2.f, std::sqrt(local.x * local.x + local.z * local.z));
    float curvature = 2.f * std::sin(alpha) / dist;
    float wheel = std::atan(wheelBase_ * curvature) * mathf::Rad2Deg;
    float limit = std::max(1.f, car_->steerAngle);
    bool grounded = false;
    for (const auto& w : {car_->FrontLeftWheelCollider, car_->FrontRightWheelCollider, car_->RearLeftWheelCollider,
                          car_->RearRightWheelCollider})
        grounded = grounded || (w && w->isGrounded());
    if (backing_ > 0) {
        // Backing away: going backwards the nose swings the other way, so full lock away from
        // the side the line is on.
        backing_ -= dt;
        car_->reversing = backing_ > 0;
        car_->steerInput = grounded ? (alpha > 0 ? -1.f : 1.f) : 0.f;
        car_->gasInput = 0;
        car_->brakeInput = backing_ > 0 ? 0.8f : 0.f;
        car_->handbrakeInput = 0;
        car_->boostInput = 1;
        return;
    }
    car_->reversing = false;
    car_->steerInput = grounded ? mathf::Clamp(wheel / limit, -1.f, 1.f) : 0.f;

    // Hold the planned speed, looking a moment ahead.
    targetSpeed = std::min(plannedSpeed(progress + v * 0.25f), plannedSpeed(progress + 2.f));
    float err = targetSpeed - v;
    float gas = 0, brake = 0;
    if (err > 0) gas = mathf::Clamp(0.4f + 0.35f * err, 0.f, 1.f);
    else if (err > -1.2f) gas = mathf::Clamp(0.3f + 0.25f * err, 0.f, 1.f);
    else brake = mathf::Clamp(-err * 0.25f, 0.15f, 1.f);
    car_->gasInput = gas;
    car_->brakeInput = brake;
    car_->handbrakeInput = 0;

    // Boost where the road says so, and to make a jump it is too slow for.
    float boost = here.boost && err > 0 ? 1.5f : 1.f;
    for (const auto& j : line_->jumps) {
        if (progress > j.lip - 150.f && progress < j.lip && v < j.speed * jumpMargin && err > -0.5f) boost = 1.5f;
    }
    car_->boostInput = boost;

    // Pressing on without moving: something is in the way. Back away and try again.
    const bool canMove = body && !body->isKinematic && car_->engineRunning && !car_->engineStarting;
    stopped_ = canMove && v < 1.f && gas > 0.3f ? stopped_ + dt : 0.f;
    if (progress > stoppedAt_ + 15.f) triesHere_ = 0;  // got clear of where it last stopped
    if (stopped_ > reverseAfter && triesHere_ < reverseTries) {
        ++triesHere_;
        ++reversals;
        stoppedAt_ = progress;
        backing_ = reverseSeconds;
        stopped_ = 0;
    }
}

void TorqAICarController::recover(Game_Manager& gm, float dt) {
    // Fallen: the respawn dialog is open; press what a player would, after a look at it.
    if (gm.current_Status == Game_Manager::Game_Revive) {
        if (level_buttons::answerRespawn(gm, dt, respawnDelay, dialog_, respawns)) {
            recoveries.push_back({progress, "fell"});
            havePosition_ = false;
        }
        return;
    }
    dialog_ = 0;
    if (gm.current_Status != Game_Manager::Game_Play) return;
    Rigidbody* body = car_->rigid.get();
    if (!body || body->isKinematic || !car_->engineRunning) {
        stopped_ = tipped_ = 0;
        return;
    }
    // How long it has pressed on without moving is counted while it drives (see drive()).
    tipped_ = level_buttons::tipped(transform()) ? tipped_ + dt : 0.f;
    if ((stopped_ > stuckSeconds || tipped_ > 2.5f) && gm.repositionChance > 1 && car_->reposition_point) {
        // The last two repositions of the budget: a third press would open the offer instead.
        ++repositions;
        recoveries.push_back({progress, tipped_ > 2.5f ? "tipped" : "stuck"});
        level_buttons::reposition(world(), gm);
        stopped_ = tipped_ = backing_ = 0;
        triesHere_ = 0;
        havePosition_ = false;
    }
}

void TorqAICarController::update() {
    Game_Manager* gm = Game_Manager::instance.get();
    if (!gm) return;
    if (finishTime < 0 && (gm->isComplete || gm->current_Status == Game_Manager::Game_Complete))
        finishTime = Time::timeSinceLevelLoad();
    if (gm->isFail) failed = true;
}

ZEL_COMPONENT(TorqAICarController, "TorqAICarController") {
    t.field("lateralGrip", &TorqAICarController::lateralGrip);
    t.field("braking", &TorqAICarController::braking);
    t.field("lookAhead", &TorqAICarController::lookAhead);
    t.field("lookAheadTime", &TorqAICarController::lookAheadTime);
    t.field("jumpMargin", &TorqAICarController::jumpMargin);
    t.field("jumpCeiling", &TorqAICarController::jumpCeiling);
    t.field("reverseAfter", &TorqAICarController::reverseAfter);
    t.field("reverseSeconds", &TorqAICarController::reverseSeconds);
    t.field("reverseTries", &TorqAICarController::reverseTries);
    t.field("stuckSeconds", &TorqAICarController::stuckSeconds);
    t.field("respawnDelay", &TorqAICarController::respawnDelay);
}

ZEL_REPORT_SECTION("autodrive") {
    auto* ai = world.findObjectOfType<TorqAICarController>();
    if (!ai) return std::nullopt;
    auto r1 = [](float v) { return std::round(static_cast<double>(v) * 10.0) / 10.0; };
    const char* result = ai->finishTime >= 0 ? "complete" : ai->failed ? "failed" : "driving";
    nlohmann::json j{{"result", result},
                     {"progress", r1(ai->progress)},
                     {"respawns", ai->respawns},
                     {"repositions", ai->repositions},
                     {"reversals", ai->reversals}};
    nlohmann::json rec = nlohmann::json::array();
    for (const auto& r : ai->recoveries) rec.push_back({{"at", r1(r.at)}, {"why", r.why}});
    j["recoveries"] = rec;
    j["finish_time"] = ai->finishTime >= 0 ? nlohmann::json(std::round(ai->finishTime * 100.0) / 100.0) : nlohmann::json();
    if (TrackBuilder* b = TrackBuilder::current(world)) j["finish"] = r1(b->finishDistance());
    return j;
}

}  // namespace zel

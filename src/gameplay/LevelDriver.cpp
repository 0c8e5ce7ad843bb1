#include "gameplay/LevelDriver.h"

#include "gameplay/Game_Manager.h"
#include "gameplay/LevelButtons.h"
#include "gameplay/RepositionHint.h"
#include "platform/app/app.h"
#include "platform/app/report.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/reflect/registry.h"
#include "platform/scene/config.h"
#include "platform/time/time.h"
#include "track/TrackBuilder.h"
#include "vehicle/TorqCarControllerV2.h"

#include <algorithm>
#include <cmath>

namespace zel {

ZEL_COMPONENT(LevelDriver, "LevelDriver") {
    t.field("route", &LevelDriver::route);
    t.field("sightDistance", &LevelDriver::sightDistance);
    t.field("reactionTime", &LevelDriver::reactionTime);
    t.field("keyChangesPerSecond", &LevelDriver::keyChangesPerSecond);
    t.field("lateralGrip", &LevelDriver::lateralGrip);
    t.field("braking", &LevelDriver::braking);
    t.field("blindSpeed", &LevelDriver::blindSpeed);
    t.field("jumpMargin", &LevelDriver::jumpMargin);
    t.field("jumpCeiling", &LevelDriver::jumpCeiling);
    t.field("respawnDelay", &LevelDriver::respawnDelay);
}

namespace {

using Key = KeyBudget::Key;

bool allWheelsDown(TorqCarControllerV2& car) {
    for (const Ref<WheelCollider>* w : {&car.FrontLeftWheelCollider, &car.FrontRightWheelCollider, &car.RearLeftWheelCollider,
                                        &car.RearRightWheelCollider}) {
        if (!*w || !(*w)->isGrounded()) return false;
    }
    return true;
}

// A road made from a route's points, for a level without a built track.
std::unique_ptr<track::DrivingLine> lineThrough(const std::vector<Vector3>& pts) {
    auto line = std::make_unique<track::DrivingLine>();
    float s = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        track::LinePoint p;
        if (i > 0) s += vec::Distance(pts[i - 1], pts[i]);
        p.s = s;
        p.position = pts[i];
        Vector3 d = pts[std::min(i + 1, pts.size() - 1)] - pts[i == 0 ? 0 : i - 1];
        d.y = 0;
        p.forward = glm::length(d) > 1e-4f ? vec::Normalized(d) : Vector3(0, 0, 1);
        p.right = Vector3(p.forward.z, 0, -p.forward.x);
        line->points.push_back(p);
    }
    // How sharply it turns at each point: the change of heading over the distance.
    for (size_t i = 1; i + 1 < line->points.size(); ++i) {
        const track::LinePoint &a = line->points[i - 1], &b = line->points[i + 1];
        const float turn = std::atan2(glm::cross(a.forward, b.forward).y, glm::dot(a.forward, b.forward));
        line->points[i].curvature = turn / std::max(0.5f, b.s - a.s);
    }
    line->finish = s;
    return line;
}

[[maybe_unused]] const bool g_quitHook = (App::addStartupHook([](const Options& o) {
                                               LevelDriver::quitWhenOver = o.headless && o.script.empty();
                                           }),
                                           true);

}  // namespace

void LevelDriver::awake() {
    if (drivesEveryLevel || Config::getBool("game", "keyboard_driver", false)) setEnabled(true);
}

void LevelDriver::onDisable() { keys_.letGo(); }

const track::DrivingLine* LevelDriver::line() {
    if (line_ || lineLooked_) return line_;
    if (route) {
        std::vector<Vector3> pts;
        for (int i = 0; i < route->transform().childCount(); ++i) pts.push_back(route->transform().child(i)->position());
        if (pts.size() >= 2) {
            routeLine_ = lineThrough(pts);
            line_ = routeLine_.get();
        }
    } else if (TrackBuilder* track = TrackBuilder::current(world()); track && track->built() && !track->drivingLine().empty()) {
        line_ = &track->drivingLine();
    }
    lineLooked_ = line_ != nullptr;
    return line_;
}

void LevelDriver::look(TorqCarControllerV2& car, double now) {
    Glance g;
    g.at = now;
    g.position = car.transform().position();
    g.forward = car.transform().forward();
    if (Rigidbody* body = car.rigid.get()) {
        g.velocity = body->velocity();
        g.yawRate = body->angularVelocity().y * mathf::Rad2Deg;
    }
    g.grounded = allWheelsDown(car);
    g.steerKey = keys_.held(Key::Right) ? 1 : keys_.held(Key::Left) ? -1 : 0;
    g.axis = Input::GetAxis("Horizontal");
    g.steer = car.steerInput;
    g.pedalKey = keys_.held(Key::Gas) ? 1 : keys_.held(Key::Brake) ? -1 : 0;
    g.pedalAxis = Input::GetAxis("Vertical");
    g.gas = car.gasInput;
    g.brake = car.brakeInput;
    seen_.push_back(g);
    // Keep a little more than the reaction time.
    while (seen_.size() > 2 && seen_[1].at <= now - reactionTime - 0.1) seen_.pop_front();
}

const LevelDriver::Glance* LevelDriver::recalled(double now) const {
    const Glance* best = nullptr;
    for (const Glance& g : seen_) {
        if (g.at <= now - reactionTime + 1e-6) best = &g;
    }
    return best;
}

void LevelDriver::locate(const Vector3& p) {
    const track::DrivingLine& l = *line_;
    if (!located_ || vec::Distance(p, lastPosition_) > 8.f) {
        // Put somewhere else (the start, a respawn, a reposition): the nearest part of the road.
        progress = l.project(p, -1.f, l.length() + 1.f);
        located_ = true;
    } else {
        progress = l.project(p, progress - 10.f, progress + 30.f);
    }
    lastPosition_ = p;
}

void LevelDriver::update() {
    const double now = Time::realtimeSinceStartup();
    if (!budgetSet_) {
        // A run may ask for a slower player (never a quicker one than a person).
        reactionTime = std::max(reactionTime, static_cast<float>(Config::getNumber("game", "keyboard_reaction", reactionTime)));
        keys_ = KeyBudget(keyChangesPerSecond);
        budgetSet_ = true;
    }
    Game_Manager* gm = Game_Manager::instance.get();
    TorqCarControllerV2* car = gm ? gm->carController() : nullptr;
    if (gm && finishTime < 0 && gm->isComplete) finishTime = Time::timeSinceLevelLoad();
    if (gm && gm->isFail) failed = true;
    if (quitWhenOver && (finishTime >= 0 || failed)) {
        over_ += Time::unscaledDeltaTime();
        if (over_ > 1.5f) os::Quit();
    }
    if (!car || !car->gameObject().activeInHierarchy() || !line()) {
        keys_.releaseAll(now);
        return;
    }
    look(*car, now);
    useHud(*gm, *car, now, Time::unscaledDeltaTime());
    if (gm->current_Status != Game_Manager::Game_Play) {
        keys_.releaseAll(now);
        seen_.clear();
        located_ = false;
        return;
    }
    if (const Glance* g = recalled(now)) drive(*car, *g, now, Time::unscaledDeltaTime());
}

void LevelDriver::drive(TorqCarControllerV2& car, const Glance& seen, double now, float dt) {
    float wheelBase = 2.6f;
    if (car.FrontLeftWheelCollider && car.RearLeftWheelCollider)
        wheelBase = std::max(1.f, std::fabs(car.FrontLeftWheelCollider->transform().localPosition().z -
                                            car.RearLeftWheelCollider->transform().localPosition().z));
    Vector3 flatVelocity = seen.velocity;
    flatVelocity.y = 0;
    const float v = glm::length(flatVelocity);
    // How fast it is by now and a moment on, from how the speed was changing when it looked.
    float accel = 0;
    for (const Glance& g : seen_) {
        if (g.at < seen.at - 0.12 || g.at > seen.at - 0.08) continue;
        Vector3 before = g.velocity;
        before.y = 0;
        accel = (v - glm::length(before)) / static_cast<float>(seen.at - g.at);
        break;
    }
    const keyboard::SteerModel model{wheelBase, std::max(1.f, car.steerAngle)};
    // Where the car is by now, as the player reckons it: what it saw, moved on with the keys it
    // has pressed since, heading the way it was going.
    keyboard::SteerState state{Vector2(seen.position.x, seen.position.z),
                               keyboard::headingOf(v > 3.f ? flatVelocity : seen.forward), seen.axis, seen.steer};
    double t = seen.at;
    for (const Glance& g : seen_) {
        if (g.at <= seen.at + 1e-9) continue;
        state = keyboard::foresee(state, g.steerKey, v, model, static_cast<float>(g.at - t));
        t = g.at;
    }
    // The speed by now the same way: what it saw, run on with the pedal keys pressed since; and
    // what the car did then teaches how it answers its pedals.
    if (seen.grounded) pedals_.learn(v, seen.gas, seen.brake, accel);
    keyboard::PedalState pedalNow{v, seen.pedalAxis, seen.gas, seen.brake};
    t = seen.at;
    for (const Glance& g : seen_) {
        if (g.at <= seen.at + 1e-9) continue;
        pedalNow = keyboard::foresee(pedalNow, g.pedalKey, pedals_, static_cast<float>(g.at - t));
        t = g.at;
    }
    const Vector3 at(state.position.x, seen.position.y + seen.velocity.y * static_cast<float>(now - seen.at), state.position.y);
    locate(at);
    const track::DrivingLine& l = *line_;

    // A stalled engine (the gauge at nothing, the sound gone): the key that starts it, tapped.
    if (keys_.held(Key::Engine)) keys_.set(Key::Engine, false, now);
    else if (!car.engineRunning && !car.engineStarting && keys_.spare(now) > 1) keys_.set(Key::Engine, true, now);

    // Pushing against something without moving: back away, wheel turned the other way, then on.
    Rigidbody* body = car.rigid.get();
    const bool canMove = body && !body->isKinematic && car.engineRunning && !car.engineStarting;
    if (backing_ > 0) {
        backing_ -= dt;
        const Vector3 aim = l.at(progress + 6.f).position - at;
        const bool lineOnRight = glm::dot(aim, Vector3(std::cos(state.heading), 0, -std::sin(state.heading))) > 0;
        keys_.set(Key::Gas, false, now);
        keys_.set(Key::Boost, false, now);
        keys_.set(Key::Brake, backing_ > 0, now);
        // Backwards the nose swings the other way: full lock away from the side the lane is on.
        const Key away = lineOnRight ? Key::Left : Key::Right;
        keys_.set(away == Key::Left ? Key::Right : Key::Left, false, now);
        keys_.set(away, backing_ > 0, now);
        return;
    }
    pushing_ = canMove && keys_.held(Key::Gas) && v < 1.f ? pushing_ + dt : 0.f;
    if (progress > stoppedAt_ + 15.f) triesHere_ = 0;
    if (pushing_ > 1.2f && triesHere_ < 2) {
        ++triesHere_;
        ++reversals;
        stoppedAt_ = progress;
        backing_ = 1.6f;
        pushing_ = 0;
        return;
    }

    if (seen.grounded && v > 3.f) {
        const track::LinePoint here = l.at(l.project(car.transform().position(), progress - 5.f, progress + 5.f));
        const float e = glm::dot(car.transform().position() - here.position, here.right);
        strayed += static_cast<double>(e * e * dt);
        drivenFor += dt;
    }
    // Speed: the pedal keys whose foreseen speed keeps under what the road allows and near it.
    keyboard::SpeedLimits limits = keyboard::speedLimits(l, progress, {sightDistance, lateralGrip, braking, blindSpeed, jumpMargin, jumpCeiling});
    for (keyboard::SpeedLimits::Lip& lip : limits.lips) lip.at = std::max(0.f, lip.at);
    targetSpeed = std::min(car.maxspeed / 3.f, limits.at(0));
    bool jumpAhead = false, nearLip = false, lipSpeedOff = false;
    for (const keyboard::SpeedLimits::Lip& lip : limits.lips) {
        jumpAhead |= pedalNow.speed < lip.least;
        if (lip.at >= 40.f) continue;
        nearLip = true;
        lipSpeedOff |= pedalNow.speed < lip.least || pedalNow.speed > lip.most;
    }
    // Steering: aimed at the lane a little ahead, made with taps of the keys; in the air, none.
    float wanted = 0;
    if (seen.grounded && v > 0.5f) {
        // Running up to a gap it looks across to the far side: the car leaves the lip pointing
        // along the road rather than still turning onto it.
        float lookAhead = 6.f + 0.45f * v;
        for (const track::LineJump& j : l.jumps) {
            const float ahead = j.lip - progress;
            if (ahead > 0 && ahead < 30.f) lookAhead = std::max(lookAhead, ahead + j.length + 15.f);
        }
        lookAhead = std::min(lookAhead, sightDistance - 8.f);  // its aim takes in 8 m either side
        wanted = keyboard::steeringTowards(state, l, progress, lookAhead, model);
    }
    auto steer = [&] {
        const int held = keys_.held(Key::Right) ? 1 : keys_.held(Key::Left) ? -1 : 0;
        int want = held;
        if (seen.grounded && v > 0.5f) want = pulse_.key(wanted, now, held, keys_.spare(now));
        else if (!seen.grounded) want = 0;
        // A release first, so that both are never down.
        if (want != 1) keys_.set(Key::Right, false, now);
        if (want != -1) keys_.set(Key::Left, false, now);
        if (want == 1) keys_.set(Key::Right, true, now);
        if (want == -1) keys_.set(Key::Left, true, now);
    };

    const int pedalHeld = keys_.held(Key::Gas) ? 1 : keys_.held(Key::Brake) ? -1 : 0;
    // Standing still with the road open ahead, a player simply goes.
    const int pedalWant = pedalNow.speed < 2.f && targetSpeed > 3.f
                              ? 1
                              : keyboard::choosePedals(pedalNow, pedalHeld, pedals_, limits, keys_.spare(now));
    pedalWaiting_ = pedalWant != pedalHeld ? pedalWaiting_ + dt : 0.f;
    // A key is pressed only with a change left to let it go again in time.
    auto pedals = [&] {
        if (pedalWant != 1) keys_.set(Key::Gas, false, now);
        if (pedalWant != -1) keys_.set(Key::Brake, false, now);
        if (keys_.spare(now) < 2) return;
        if (pedalWant == 1) keys_.set(Key::Gas, true, now);
        if (pedalWant == -1) keys_.set(Key::Brake, true, now);
    };
    // Which comes first when changes are short: well over what the road allows, or outside
    // the speeds a gap just ahead takes, the pedals; off the lane or running up to a gap (where
    // the car must leave the lip straight), the steering; over the speed or after a wait, the
    // pedals; otherwise the steering, the pedals taking what it leaves with room for its tap.
    const bool overSpeed = pedalNow.speed > targetSpeed + 4.f;
    const bool steeringMatters = std::fabs(wanted) > 0.15f || nearLip;
    const bool pedalsFirst = overSpeed || lipSpeedOff ||
                             (!steeringMatters && (pedalNow.speed > targetSpeed + 2.f || pedalWaiting_ > 0.4f));
    if (pedalsFirst) {
        pedals();
        steer();
    } else {
        steer();
        if (keys_.spare(now) > 2 || pedalWaiting_ > 0.8f) pedals();
    }
    if (keys_.held(Key::Boost) != jumpAhead && keys_.spare(now) > 2) keys_.set(Key::Boost, jumpAhead, now);
}

void LevelDriver::useHud(Game_Manager& gm, TorqCarControllerV2& car, double /*now*/, float dt) {
    // Fallen: the respawn dialog is up; after a look at it, the respawn (or the video).
    if (gm.current_Status == Game_Manager::Game_Revive) {
        if (level_buttons::answerRespawn(gm, dt, respawnDelay, dialog_, respawns)) {
            recoveries.push_back({progress, "fell"});
            located_ = false;
        }
        return;
    }
    dialog_ = 0;
    if (gm.current_Status != Game_Manager::Game_Play) return;
    Rigidbody* body = car.rigid.get();
    if (!body || body->isKinematic) {
        tipped_ = 0;
        return;
    }
    tipped_ = level_buttons::tipped(car.transform()) ? tipped_ + dt : 0.f;
    // Stuck: the HUD's reposition button pulses, and the player, having seen it, presses it.
    const RepositionHint* hint = world().findObjectOfType<RepositionHint>();
    const bool stuck = hint ? hint->pulsingFor() > 0.5f : pushing_ > 4.f;
    if ((stuck || tipped_ > 2.5f) && gm.repositionChance > 1 && car.reposition_point) {
        ++repositions;
        recoveries.push_back({progress, stuck ? "stuck" : "tipped"});
        level_buttons::reposition(world(), gm);
        pushing_ = tipped_ = backing_ = 0;
        triesHere_ = 0;
        located_ = false;
    }
}

ZEL_REPORT_SECTION("keyboard_driver") {
    LevelDriver* d = nullptr;
    for (LevelDriver* c : world.findObjectsOfType<LevelDriver>()) {
        if (c->enabled()) d = c;
    }
    if (!d) return std::nullopt;
    auto r1 = [](float v) { return std::round(static_cast<double>(v) * 10.0) / 10.0; };
    const char* result = d->finishTime >= 0 ? "complete" : d->failed ? "failed" : "driving";
    nlohmann::json j{{"result", result},
                     {"progress", r1(d->progress)},
                     {"respawns", d->respawns},
                     {"repositions", d->repositions},
                     {"reversals", d->reversals},
                     {"key_changes", d->keys().changes()},
                     {"off_lane_rms", r1(static_cast<float>(std::sqrt(d->strayed / std::max(1e-3, d->drivenFor))) * 10.f) / 10.0},
                     {"busiest_second", d->keys().busiestSecond()},
                     {"reaction_time", d->reactionTime},
                     {"sight", d->sightDistance}};
    nlohmann::json byKey = nlohmann::json::object();
    for (int k = 0; k < KeyBudget::KeyCount; ++k)
        byKey[KeyBudget::keyName(static_cast<KeyBudget::Key>(k))] = d->keys().changes(static_cast<KeyBudget::Key>(k));
    j["key_changes_by_key"] = byKey;
    nlohmann::json rec = nlohmann::json::array();
    for (const auto& r : d->recoveries) rec.push_back({{"at", r1(r.at)}, {"why", r.why}});
    j["recoveries"] = rec;
    j["finish_time"] = d->finishTime >= 0 ? nlohmann::json(std::round(d->finishTime * 100.0) / 100.0) : nlohmann::json();
    if (const track::DrivingLine* l = d->line()) j["finish"] = r1(l->finish);
    return j;
}

}  // namespace zel

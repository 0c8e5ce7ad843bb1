#include "gameplay/LevelDriver.h"

#include "gameplay/Game_Manager.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"
#include "platform/scene/config.h"
#include "platform/time/time.h"
#include "track/TrackBuilder.h"
#include "vehicle/TorqCarControllerV2.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace zel {

ZEL_COMPONENT(LevelDriver, "LevelDriver") {
    t.field("route", &LevelDriver::route);
    t.field("lookAhead", &LevelDriver::lookAhead);
    t.field("cruiseSpeed", &LevelDriver::cruiseSpeed);
    t.field("cornerSpeed", &LevelDriver::cornerSpeed);
    t.field("steerDeadband", &LevelDriver::steerDeadband);
    t.field("target", &LevelDriver::target);
    t.field("stuckTime", &LevelDriver::stuckTime);
    t.field("reverseTime", &LevelDriver::reverseTime);
}

namespace {

constexpr const char* kKeys[4] = {"up", "down", "left", "right"};

Vector2 flat(const Vector3& v) { return {v.x, v.z}; }

float headingDeg(Vector2 d) { return std::atan2(d.x, d.y) * 57.2957795f; }

float wrapDeg(float a) {
    while (a > 180.f) a -= 360.f;
    while (a < -180.f) a += 360.f;
    return a;
}

float distanceToSegment(Vector2 p, Vector2 a, Vector2 b) {
    Vector2 d = b - a;
    float len2 = glm::dot(d, d);
    float t = len2 > 1e-6f ? std::clamp(glm::dot(p - a, d) / len2, 0.f, 1.f) : 0.f;
    return glm::length(p - (a + d * t));
}

bool allWheelsDown(TorqCarControllerV2& car) {
    WheelHit hit;
    for (const Ref<WheelCollider>* w : {&car.FrontLeftWheelCollider, &car.FrontRightWheelCollider, &car.RearLeftWheelCollider,
                                        &car.RearRightWheelCollider}) {
        if (!*w || !(*w)->GetGroundHit(hit)) return false;
    }
    return true;
}

}  // namespace

void LevelDriver::awake() {
    if (drivesEveryLevel || Config::getBool("game", "keyboard_driver", false)) setEnabled(true);
}

void LevelDriver::onDisable() { releaseAll(); }

const std::vector<Vector3>& LevelDriver::points() {
    if (!points_.empty()) return points_;
    if (route) {
        for (int i = 0; i < route->transform().childCount(); ++i) points_.push_back(route->transform().child(i)->position());
        return points_;
    }
    // A built track: its centre line, a point every few metres from the start to the finish.
    if (TrackBuilder* track = TrackBuilder::current(world()); track && track->built()) {
        track_ = track;
        for (float s = track->startDistance; s < track->finishDistance(); s += 6.f) points_.push_back(track->layout().at(s).centre);
        points_.push_back(track->layout().at(track->finishDistance() + 5.f).centre);
    }
    return points_;
}

void LevelDriver::press(const char* key, bool down) {
    for (int i = 0; i < 4; ++i) {
        if (std::string_view(kKeys[i]) == key && held_[i] != down) {
            held_[i] = down;
            Input::system().setKey(key, down);
        }
    }
}

void LevelDriver::releaseAll() {
    for (const char* k : kKeys) press(k, false);
}

void LevelDriver::update() {
    Game_Manager* gm = Game_Manager::instance.get();
    TorqCarControllerV2* car = gm ? gm->carController() : nullptr;
    const std::vector<Vector3>& pts = points();
    if (!car || !car->gameObject().activeInHierarchy() || gm->current_Status != Game_Manager::Game_Play ||
        pts.size() < 2) {
        releaseAll();
        return;
    }
    const int n = static_cast<int>(pts.size());
    const Vector2 p = flat(car->transform().position());
    target = std::clamp(target, 1, n - 1);
    // Put back far from where the driver was heading: start again from the nearest leg.
    if (distanceToSegment(p, flat(pts[target - 1]), flat(pts[target])) > 30.f) {
        float best = 1e30f;
        for (int i = 1; i < n; ++i) {
            float d = distanceToSegment(p, flat(pts[i - 1]), flat(pts[i]));
            if (d < best) {
                best = d;
                target = i;
            }
        }
    }
    while (target < n - 1) {
        Vector2 a = flat(pts[target - 1]), b = flat(pts[target]);
        if (glm::dot(p - b, b - a) > 0 || glm::length(p - b) < 5.f) ++target;
        else break;
    }

    // Aim a look-ahead distance along the route from the car's place on its leg.
    Vector2 a = flat(pts[target - 1]), b = flat(pts[target]), d = b - a;
    float len2 = glm::dot(d, d);
    Vector2 cur = len2 > 1e-6f ? a + d * std::clamp(glm::dot(p - a, d) / len2, 0.f, 1.f) : a;
    Vector2 aim = flat(pts.back());
    // Further ahead the faster the car goes: about a second of travel, never less than lookAhead.
    float remaining = std::max(lookAhead, car->speed / 3.f * 1.1f);
    for (int i = target; i < n; ++i) {
        Vector2 next = flat(pts[i]);
        float leg = glm::length(next - cur);
        if (leg >= remaining) {
            aim = cur + (next - cur) * (remaining / std::max(leg, 1e-4f));
            break;
        }
        remaining -= leg;
        cur = next;
    }
    const float err = wrapDeg(headingDeg(aim - p) - headingDeg(flat(car->transform().forward())));
    const float speed = car->speed;
    const float dt = Time::deltaTime();
    // Pushing against a rail without moving: back away, wheels turned the other way, then go on.
    if (reverseTime > 0) {
        reverseTime -= dt;
        press("up", false);
        press("down", true);
        press("right", err < 0);
        press("left", err > 0);
        return;
    }
    stuckTime = held_[0] && speed < 4.f ? stuckTime + dt : 0.f;
    if (stuckTime > 1.5f) {
        stuckTime = 0;
        reverseTime = 1.5f;
    }
    // Steering wanted: towards the aim, damped by the turn already under way, straight in the air.
    // The keys then nudge the steering axis towards it (it ramps while held, falls back when let go).
    float yawRate = 0;
    if (car->rigid) yawRate = car->rigid->angularVelocity().y * 57.2957795f;
    float wanted = std::clamp(err / 18.f - yawRate / 90.f, -1.f, 1.f);
    if (std::fabs(err) < steerDeadband && std::fabs(yawRate) < 5.f) wanted = 0;
    if (!allWheelsDown(*car)) wanted = 0;
    const float axis = Input::GetAxis("Horizontal");
    press("right", axis < wanted - 0.06f);
    press("left", axis > wanted + 0.06f);

    // Slow enough to take the turns ahead: braking at about 6 m/s² down to the corner speed.
    float allowed = cruiseSpeed;
    float along = glm::length(b - p);
    for (int j = target; j < n - 1 && j < target + 3; ++j) {
        if (j > target) along += glm::length(flat(pts[j]) - flat(pts[j - 1]));
        float turn = std::fabs(wrapDeg(headingDeg(flat(pts[j + 1]) - flat(pts[j])) -
                                       headingDeg(flat(pts[j]) - flat(pts[j - 1]))));
        if (turn < 30.f) continue;
        float v = cornerSpeed / 3.f;
        allowed = std::min(allowed, 3.f * std::sqrt(v * v + 2.f * 6.f * std::max(0.f, along - 4.f)));
    }
    if (std::fabs(err) > 35.f) allowed = std::min(allowed, cornerSpeed);
    // A built track knows its jumps: run up to one at no less than the speed it asks for.
    if (TrackBuilder* track = track_.get(); track && !track->drivingLine().empty()) {
        const track::DrivingLine& line = track->drivingLine();
        lineDistance_ = line.project(car->transform().position(), lineDistance_ - 30.f, lineDistance_ + 80.f);
        for (const track::LineJump& j : line.jumps) {
            float ahead = j.lip - lineDistance_;
            if (ahead > 0 && ahead < 90.f) allowed = std::max(allowed, j.speed * 3.f * 1.15f);
        }
    }
    press("up", speed < allowed - 3.f);
    press("down", speed > allowed + 8.f);
}

}  // namespace zel

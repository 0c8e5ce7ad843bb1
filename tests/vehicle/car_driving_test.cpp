// What a driver feels, on the test track with the real physics: the car pulls away and shifts up
// to its speed limit, brakes to a stop, turns both ways, and grips less on grass and sand.
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/scene/scene_manager.h"
#include "vehicle/TorqCarControllerV2.h"
#include "vehicle/TorqWheelCollider.h"
#include "vehicle/car_test_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace zel {
namespace {

// The test track with its car, driven through on-screen pedals whose values the test sets.
struct TrackDriver {
    World w;
    TorqCarControllerV2* car = nullptr;
    TorqUIController *gas = nullptr, *brake = nullptr, *left = nullptr, *right = nullptr, *hand = nullptr;

    explicit TrackDriver(Vector3 start = {0, 0.05f, 0}) {
        setAssetsDir(ZEL_SOURCE_ASSETS);
        w.service<SceneManager>().loadBuildTable();
        w.service<SceneManager>().loadNow("TestTrack");
        car = w.findObjectOfType<TorqCarControllerV2>();
        if (!car) return;
        car->transform().setPosition(start);
        car->mobileController = true;
        auto pedal = [this](const char* name) {
            auto& b = w.createObject(name).AddComponent<TorqUIController>();
            b.sensitivity = 0;  // the test sets the input directly
            return &b;
        };
        gas = pedal("Gas");
        brake = pedal("Brake");
        left = pedal("Left");
        right = pedal("Right");
        hand = pedal("Handbrake");
        car->gasPedalUI = gas;
        car->brakePedalUI = brake;
        car->leftArrowUI = left;
        car->rightArrowUI = right;
        car->handbrakeUI = hand;
    }

    Vector3 position() const { return car->transform().position(); }
    // Heading in degrees, positive to the right of +Z.
    float yaw() const {
        Vector3 f = car->transform().forward();
        return std::atan2(f.x, f.z) * mathf::Rad2Deg;
    }
    void steer(float s) {
        right->input = std::max(s, 0.f);
        left->input = std::max(-s, 0.f);
    }
    // A driver keeping the car straight along +Z on the line x = laneX.
    void holdLane(float laneX) {
        float s = -(yaw() * mathf::Deg2Rad * 3.f + (position().x - laneX) * 0.08f);
        steer(mathf::Clamp(s, -1.f, 1.f));
    }
    void frames(int n, const std::function<void()>& each = {}) {
        for (int i = 0; i < n; ++i) {
            if (each) each();
            runHeadlessFrames(w, 1);
        }
    }
    // Engine start takes two seconds.
    void startEngine() { frames(130); }
};

TEST(CarDriving, FullGasShiftsUpThroughTheGearsAndLevelsOffAtTheSpeedLimit) {
    TrackDriver d;
    ASSERT_TRUE(d.car);
    d.startEngine();
    ASSERT_TRUE(d.car->engineRunning);
    std::vector<int> gears{d.car->currentGear};
    float top = 0;
    std::vector<float> late;
    const int total = 60 * 40;
    int f = 0;
    d.frames(total, [&] {
        d.gas->input = 1;
        d.holdLane(0);
        if (d.car->currentGear != gears.back()) gears.push_back(d.car->currentGear);
        top = std::max(top, d.car->speed);
        if (f++ > total - 60 * 8) late.push_back(d.car->speed);
    });
    EXPECT_EQ(gears, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    float limit = d.car->maxspeed;
    EXPECT_LT(top, limit * 1.03f);
    for (float s : late) EXPECT_NEAR(s, limit, limit * 0.03f);
    EXPECT_NEAR(d.position().x, 0.f, 3.f);
    EXPECT_LT(d.position().z, 2100.f);  // still on the track before the finish
}

TEST(CarDriving, BrakingFromSpeedStopsTheCar) {
    TrackDriver d;
    ASSERT_TRUE(d.car);
    d.startEngine();
    d.frames(60 * 30, [&] {
        d.gas->input = d.car->speed < 90 ? 1.f : 0.f;
        d.holdLane(0);
    });
    ASSERT_GT(d.car->speed, 85.f);
    float z0 = d.position().z;
    int stopFrames = 0;
    bool stopped = false;
    d.frames(60 * 8, [&] {
        d.gas->input = 0;
        d.brake->input = stopped ? 0.f : 1.f;  // let go once stopped, or the pedal turns into reverse
        d.holdLane(0);
        if (!stopped && d.car->speed < 1.f) stopped = true;
        if (!stopped) ++stopFrames;
    });
    EXPECT_TRUE(stopped);
    EXPECT_LT(stopFrames, 60 * 5);
    EXPECT_LT(d.position().z - z0, 120.f);
    EXPECT_LT(d.car->speed, 1.f);
    EXPECT_LT(std::fabs(d.yaw()), 20.f);  // it stops without spinning round
}

TEST(CarDriving, TurnsBothWays) {
    for (float dir : {1.f, -1.f}) {
        SCOPED_TRACE(dir);
        TrackDriver d;
        ASSERT_TRUE(d.car);
        d.startEngine();
        d.frames(60 * 6, [&] {
            d.gas->input = d.car->speed < 40 ? 1.f : 0.f;
            d.holdLane(0);
        });
        float yaw0 = d.yaw();
        float x0 = d.position().x;
        d.frames(90, [&] {
            d.gas->input = 0.3f;
            d.steer(dir);
        });
        EXPECT_GT((d.yaw() - yaw0) * dir, 20.f);
        EXPECT_GT((d.position().x - x0) * dir, 2.f);
    }
}

TEST(CarDriving, GrassAndSandLowerTheGrip) {
    struct Surface {
        const char* name;
        Vector3 at;
        float share;  // of the tyre's grip
        float speed = 0;
    };
    Surface surfaces[] = {{"asphalt", {8, 0.06f, 250}, 1.f},
                          {"sand", {-21, 0.06f, 520}, 0.5f},
                          {"grass", {-21, 0.06f, 220}, 1.f / 3.f}};
    for (Surface& s : surfaces) {
        SCOPED_TRACE(s.name);
        TrackDriver d(s.at);
        ASSERT_TRUE(d.car);
        d.startEngine();
        d.frames(60 * 2, [&] {
            d.gas->input = 1;
            d.holdLane(s.at.x);
        });
        s.speed = d.car->speed;
        auto* wheel = d.car->RearLeftWheelCollider->gameObject().GetComponent<TorqWheelCollider>();
        ASSERT_TRUE(wheel);
        EXPECT_NEAR(d.car->RearLeftWheelCollider->forwardFriction.stiffness, wheel->defForwardStiffness * s.share, 0.02f);
        EXPECT_NEAR(d.car->RearLeftWheelCollider->sidewaysFriction.stiffness, wheel->defSidewaysStiffness * s.share, 0.02f);
    }
    EXPECT_GT(surfaces[0].speed, surfaces[1].speed * 1.1f);
    EXPECT_GT(surfaces[1].speed, surfaces[2].speed * 1.1f);
}

TEST(CarDriving, TheFinishWallCompletesTheLevelAndAFallRequestsOneRespawn) {
    TrackDriver d;
    ASSERT_TRUE(d.car);
    auto& lv = d.w.createObject("Game_Manager");
    auto* level = &lv.AddComponent<CarTestLevel>();
    Game_Manager::instance = level;
    d.car->game_manager = &lv;
    d.startEngine();
    int frames = 0;
    while (level->current_Status != Game_Manager::Game_Complete && frames < 60 * 80) {
        d.frames(1, [&] {
            d.gas->input = 1;
            d.holdLane(0);
        });
        ++frames;
    }
    EXPECT_EQ(level->current_Status, Game_Manager::Game_Complete);
    EXPECT_GT(d.position().z, 2100.f);
    // Off the side of the track, through the world bounds below: one request.
    level->current_Status = Game_Manager::Game_Play;
    d.car->transform().setPosition({45, 2, 100});
    d.frames(60 * 6, [&] { d.gas->input = 0; });
    EXPECT_LT(d.position().y, -30.f);
    EXPECT_EQ(level->respawns, 1);
    Game_Manager::instance = nullptr;
}

}  // namespace
}  // namespace zel

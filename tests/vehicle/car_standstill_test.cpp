// The real cars standing and driving on hand-made ground: parked on the level or on a 10 %
// slope they stay put (within 2 cm over a minute) with no pedal, with the handbrake or with the
// brake, also with the centre of mass moved half a metre; without brakes they roll down the
// slope; driven at speed with steering across twenty joins they stay on the road.
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/scene/templates.h"
#include "vehicle/TorqCarControllerV2.h"
#include "vehicle/TorqUIController.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace zel {
namespace {

constexpr float kSlopeDegrees = 5.7106f;  // atan(0.1): 10 % up along +z

struct Lot {
    World w;
    TorqCarControllerV2* car = nullptr;

    // A 1,200 m slab, tilted `pitch` degrees (negative rises along +z), its top surface through
    // the origin, where the car stands 500 m from the slab's middle.
    explicit Lot(float pitch = 0) {
        setAssetsDir(ZEL_SOURCE_ASSETS);
        const Quaternion tilt = quat::Euler(pitch, 0, 0);
        auto& g = w.createObject("Ground");
        g.transform().setPositionAndRotation(tilt * Vector3(0, -0.5f, 500), tilt);
        g.AddComponent<BoxCollider>().setSize({60, 1, 1200});
        ground = tilt;
    }
    // The template's car standing on the ground at the origin, facing +z (up the slope).
    bool park(const std::string& templ, float comShift = 0) {
        GameObject* t = LoadTemplate(templ);
        if (!t) return false;
        GameObject& go = Instantiate(*t, ground * Vector3(0, 0.05f, 0), ground);
        car = go.GetComponent<TorqCarControllerV2>();
        if (car && car->COM) {
            Vector3 p = car->COM->transform().localPosition();
            car->COM->transform().setLocalPosition(p + Vector3(0, 0, comShift));
        }
        go.SetActive(true);
        return car != nullptr;
    }
    Vector3 position() const { return car->transform().position(); }
    void seconds(float s) { runHeadlessFrames(w, static_cast<int>(s * 60)); }
    Quaternion ground{1, 0, 0, 0};
};

// Drift of a parked car over a minute, after two seconds to settle and start the engine.
float minuteDrift(Lot& lot) {
    lot.seconds(2);
    const Vector3 p0 = lot.position();
    lot.seconds(60);
    return vec::Distance(lot.position(), p0);
}

// One car and one centre-of-mass shift per case: each case simulates minutes, so the table is
// spread over separate tests that run side by side.
struct ParkCase {
    const char* templ;
    float com;
};

void PrintTo(const ParkCase& c, std::ostream* os) { *os << c.templ << ", centre of mass moved " << c.com << " m"; }

std::string parkCaseName(const testing::TestParamInfo<ParkCase>& info) {
    std::string name = info.param.templ;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    const float com = info.param.com;
    return name + (com == 0 ? "_ComMiddle" : com > 0 ? "_ComAhead" : "_ComBehind");
}

std::vector<ParkCase> parkCases(std::initializer_list<const char*> templates) {
    std::vector<ParkCase> cases;
    for (const char* t : templates)
        for (float com : {0.f, 0.5f, -0.5f}) cases.push_back({t, com});
    return cases;
}

class ParkedOnTheLevel : public testing::TestWithParam<ParkCase> {};
class ParkedOnTheSlope : public testing::TestWithParam<ParkCase> {};

TEST_P(ParkedOnTheLevel, WithNoPedalStaysPut) {
    Lot lot;
    ASSERT_TRUE(lot.park(GetParam().templ, GetParam().com));
    EXPECT_LT(minuteDrift(lot), 0.02f);
}

TEST_P(ParkedOnTheSlope, HeldByTheHandbrake) {
    Lot lot(-kSlopeDegrees);
    ASSERT_TRUE(lot.park(GetParam().templ, GetParam().com));
    lot.w.service<InputSystem>().setKey("space", true);
    EXPECT_LT(minuteDrift(lot), 0.02f);
}

TEST_P(ParkedOnTheSlope, HeldByTheBrake) {
    // The foot brake, held from the start so that it never turns into reverse.
    Lot lot(-kSlopeDegrees);
    ASSERT_TRUE(lot.park(GetParam().templ, GetParam().com));
    lot.car->autoReverse = false;
    lot.car->brakeInput = 1;
    lot.w.service<InputSystem>().setKey("down", true);
    EXPECT_LT(minuteDrift(lot), 0.02f);
    EXPECT_FALSE(lot.car->reversing);
}

INSTANTIATE_TEST_SUITE_P(CarStandstill, ParkedOnTheLevel,
                         testing::ValuesIn(parkCases({"Car", "cars/Car0", "cars/Car4", "cars/Car9"})), parkCaseName);
INSTANTIATE_TEST_SUITE_P(CarStandstill, ParkedOnTheSlope,
                         testing::ValuesIn(parkCases({"Car", "cars/Car0", "cars/Car9"})), parkCaseName);

TEST(CarStandstill, RollsDownTheSlopeWithoutBrakesAndPullsAwayUpIt) {
    Lot lot(-kSlopeDegrees);
    ASSERT_TRUE(lot.park("Car"));
    lot.seconds(10);
    const float rolled = -lot.position().z;
    EXPECT_GT(rolled, 10.f);  // 10 % down: about 1 m/s² less the wheels' spin-up
    // Then full gas up the slope.
    const float z0 = lot.position().z;
    lot.w.service<InputSystem>().setKey("up", true);
    lot.seconds(12);
    EXPECT_GT(lot.position().z - z0, 60.f);
    EXPECT_GT(lot.car->speed, 50.f);
}

// Twenty 25 m slabs end to end after a run-up; the car weaves across the joins at over
// 100 km/h, driven through on-screen pedals whose values the test sets.
TEST(CarStandstill, WeavingAcrossTwentyJoinsStaysOnTheRoad) {
    setAssetsDir(ZEL_SOURCE_ASSETS);
    World w;
    auto& runUp = w.createObject("RunUp");
    runUp.transform().setPosition({0, -0.5f, -256.25f});
    runUp.AddComponent<BoxCollider>().setSize({30, 1, 287.5f});
    for (int i = 0; i < 21; ++i) {
        auto& g = w.createObject("Slab" + std::to_string(i));
        g.transform().setPosition({0, -0.5f, 25.f * i - 100.f});
        g.AddComponent<BoxCollider>().setSize({30, 1, 25});
    }
    GameObject& go = Instantiate(*LoadTemplate("Car"), Vector3(0, 0.05f, -390), quat::identity());
    auto* car = go.GetComponent<TorqCarControllerV2>();
    ASSERT_TRUE(car);
    auto pedal = [&](const char* name) {
        auto& b = w.createObject(name).AddComponent<TorqUIController>();
        b.sensitivity = 0;
        return &b;
    };
    car->mobileController = true;
    car->gasPedalUI = pedal("Gas");
    car->brakePedalUI = pedal("Brake");
    car->leftArrowUI = pedal("Left");
    car->rightArrowUI = pedal("Right");
    car->handbrakeUI = pedal("Handbrake");
    go.SetActive(true);
    runHeadlessFrames(w, 60 * 2);
    const float rest = car->transform().position().y;
    float highest = -1e9f, lowest = 1e9f, fastest = 0;
    int joinsCrossed = 0;
    float lastZ = car->transform().position().z;
    for (int frame = 0; frame < 60 * 40 && lastZ < 405; ++frame) {
        const Vector3 p = car->transform().position();
        const Vector3 f = car->transform().forward();
        // Follow a weave of ±2 m over the joins.
        const float want = p.z > -110 ? 2.f * std::sin(p.z / 15.f) : 0.f;
        const float yaw = std::atan2(f.x, f.z);
        const float s = mathf::Clamp(-(yaw * 3.f + (p.x - want) * 0.08f), -1.f, 1.f);
        car->gasPedalUI->input = 1;
        car->rightArrowUI->input = std::max(s, 0.f);
        car->leftArrowUI->input = std::max(-s, 0.f);
        runHeadlessFrames(w, 1);
        const Vector3 q = car->transform().position();
        for (int i = 0; i < 21; ++i) {
            const float join = 25.f * i - 112.5f;
            joinsCrossed += (lastZ < join && q.z >= join) ? 1 : 0;
        }
        lastZ = q.z;
        if (q.z > -112.5f && q.z < 400) {
            highest = std::max(highest, q.y);
            lowest = std::min(lowest, q.y);
            fastest = std::max(fastest, car->speed);
        }
        (void)0;
    }
    EXPECT_GE(joinsCrossed, 20);
    EXPECT_GT(fastest, 90.f);
    EXPECT_LT(highest - rest, 0.05f);
    EXPECT_GT(lowest - rest, -0.05f);
}

}  // namespace
}  // namespace zel

// The wheel collider on a tiny hand-made car: a 1,200 kg box body with four wheels at their
// defaults, driven by setting motor torque, brake torque and steer angle directly.
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace zel;

namespace {

struct Car {
    GameObject* root = nullptr;
    Rigidbody* rb = nullptr;
    std::array<WheelCollider*, 4> wheels{};  // FL, FR, RL, RR

    void drive(float motor, float brake = 0, float steer = 0) {
        for (int i = 0; i < 4; ++i) {
            wheels[static_cast<size_t>(i)]->motorTorque = motor;
            wheels[static_cast<size_t>(i)]->brakeTorque = brake;
            wheels[static_cast<size_t>(i)]->steerAngle = i < 2 ? steer : 0;
        }
    }
    float speed() const { return vec::Magnitude(rb->velocity()); }
    float upright() const { return glm::dot(root->transform().up(), vec::up); }
};

Car makeCar(World& w, Vector3 at) {
    Car car;
    car.root = &w.createObject("Car");
    car.root->transform().setPosition(at);
    auto& box = car.root->AddComponent<BoxCollider>();
    box.setCenter({0, 0.35f, 0});
    box.setSize({1.8f, 0.6f, 4.2f});
    car.rb = &car.root->AddComponent<Rigidbody>();
    car.rb->mass = 1200;
    const Vector3 spots[4] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
    const char* names[4] = {"FL", "FR", "RL", "RR"};
    for (int i = 0; i < 4; ++i) {
        auto& wo = w.createObject(names[i], &car.root->transform());
        wo.transform().setLocalPosition(spots[i]);
        car.wheels[static_cast<size_t>(i)] = &wo.AddComponent<WheelCollider>();
    }
    return car;
}

GameObject& flatGround(World& w, const std::string& material = "") {
    auto& g = w.createObject("Ground");
    auto& m = g.AddComponent<MeshCollider>();
    m.setVertices({{-500, 0, -500}, {500, 0, -500}, {-500, 0, 500}, {500, 0, 500}});
    m.setTriangles({0, 2, 1, 1, 2, 3});
    if (!material.empty()) m.setMaterial(PhysicMaterial::load(material));
    return g;
}

float yawDegrees(const Car& c) {
    Vector3 f = c.root->transform().forward();
    return std::atan2(f.x, f.z) * mathf::Rad2Deg;
}

class WheelTest : public ::testing::Test {
protected:
    void SetUp() override { setAssetsDir(ZEL_SOURCE_ASSETS); }
    void seconds(float s) { runHeadlessFrames(w, static_cast<int>(s * 60)); }
    World w;
};

TEST_F(WheelTest, DefaultsAsDocumented) {
    WheelCollider wc;
    EXPECT_EQ(wc.mass, 20.f);
    EXPECT_EQ(wc.radius, 0.5f);
    EXPECT_EQ(wc.suspensionDistance, 0.3f);
    EXPECT_EQ(wc.suspensionSpring.spring, 35000.f);
    EXPECT_EQ(wc.suspensionSpring.damper, 4500.f);
    EXPECT_EQ(wc.sidewaysFriction.extremumSlip, 0.2f);
    EXPECT_EQ(wc.sidewaysFriction.asymptoteValue, 0.75f);
    // The curve: rising to the extremum, straight to the asymptote, flat beyond, times stiffness.
    WheelFrictionCurve c;
    c.stiffness = 2;
    EXPECT_FLOAT_EQ(c.Evaluate(0.2f), 1.f);
    EXPECT_FLOAT_EQ(c.Evaluate(-0.4f), 2.f);
    EXPECT_FLOAT_EQ(c.Evaluate(0.6f), 1.5f);
    EXPECT_FLOAT_EQ(c.Evaluate(5.f), 1.f);
    // Scene files set the records by field name.
    struct NoRefs : ReadContext {
        GameObject* resolve(const nlohmann::json&) override { return nullptr; }
    } ctx;
    const TypeInfo* type = TypeRegistry::instance().find("WheelCollider");
    ASSERT_NE(type, nullptr);
    readField(*type, static_cast<Component*>(&wc), "suspensionSpring", {{"spring", 30000}, {"damper", 2000}}, ctx);
    readField(*type, static_cast<Component*>(&wc), "forwardFriction",
              {{"extremumSlip", 0.4}, {"asymptoteValue", 0.75}, {"stiffness", 1.75}}, ctx);
    EXPECT_EQ(wc.suspensionSpring.spring, 30000.f);
    EXPECT_EQ(wc.suspensionSpring.targetPosition, 0.5f);  // untouched
    EXPECT_FLOAT_EQ(wc.forwardFriction.stiffness, 1.75f);
    EXPECT_FLOAT_EQ(wc.forwardFriction.asymptoteValue, 0.75f);
}

TEST_F(WheelTest, RestCompressionMatchesLoad) {
    flatGround(w);
    Car car = makeCar(w, {0, 0.8f, 0});
    seconds(4);
    float total = 0;
    for (WheelCollider* wc : car.wheels) {
        WheelHit hit;
        ASSERT_TRUE(wc->GetGroundHit(hit));
        EXPECT_TRUE(wc->isGrounded());
        const float h = vec::Distance(wc->transform().position(), hit.point);
        const float compression = wc->suspensionDistance + wc->radius - h;
        const float expected = wc->suspensionSpring.targetPosition * wc->suspensionDistance + hit.force / wc->suspensionSpring.spring;
        EXPECT_NEAR(compression, expected, 0.004f);
        EXPECT_NEAR(hit.force, 1200 * 9.81f / 4, 1200 * 9.81f * 0.01f);
        EXPECT_NEAR(hit.normal.y, 1.f, 1e-4f);
        EXPECT_EQ(hit.collider, w.find("Ground")->GetComponent<MeshCollider>());
        EXPECT_NEAR(wc->sprungMass(), 300.f, 1e-3f);
        total += hit.force;
    }
    EXPECT_NEAR(total, 1200 * 9.81f, 1200 * 9.81f * 0.01f);
    EXPECT_LT(car.speed(), 0.02f);
    Vector3 pos;
    Quaternion rot;
    car.wheels[0]->GetWorldPose(pos, rot);
    EXPECT_NEAR(pos.y, car.wheels[0]->radius, 0.005f);  // wheel centre one radius above the ground
}

TEST_F(WheelTest, AirborneWheelReportsNoHit) {
    flatGround(w);
    Car car = makeCar(w, {0, 6, 0});
    car.drive(500);
    seconds(0.2f);
    for (WheelCollider* wc : car.wheels) {
        WheelHit hit;
        hit.force = 123;
        EXPECT_FALSE(wc->GetGroundHit(hit));
        EXPECT_FALSE(wc->isGrounded());
        EXPECT_EQ(hit.collider, nullptr);
        EXPECT_EQ(hit.forwardSlip, 0.f);
        EXPECT_EQ(hit.sidewaysSlip, 0.f);
        EXPECT_GT(wc->rpm(), 100.f);  // a driven wheel in the air spins up freely
    }
}

// The ground a wheel stood on goes away (destroyed, or switched off) before the next step: the
// wheel's last hit no longer names it, so scripts reading it between steps touch nothing gone.
TEST_F(WheelTest, GroundGoneLeavesNoHitBehind) {
    for (bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "switched off");
        World world;
        GameObject& ground = flatGround(world);
        Car car = makeCar(world, {0, 0.8f, 0});
        runHeadlessFrames(world, 60);
        WheelHit hit;
        ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
        ASSERT_EQ(&hit.collider->gameObject(), &ground);
        if (destroyed) {
            world.destroy(ground);
            world.endFrame();  // freed before the next step
        } else {
            ground.SetActive(false);
        }
        for (WheelCollider* wc : car.wheels) {
            EXPECT_FALSE(wc->GetGroundHit(hit));
            EXPECT_EQ(hit.collider, nullptr);
        }
    }
}

TEST_F(WheelTest, DrivesStraight) {
    flatGround(w);
    Car car = makeCar(w, {0, 0.8f, 0});
    seconds(1);
    car.drive(400);
    seconds(5);
    const Vector3 p = car.root->transform().position();
    EXPECT_GT(car.rb->velocity().z, 8.f);
    EXPECT_GT(p.z, 20.f);
    EXPECT_LT(std::fabs(p.x), 0.1f);
    EXPECT_LT(std::fabs(yawDegrees(car)), 0.5f);
    EXPECT_GT(car.upright(), 0.99f);
    // Rolling without much slip: wheel surface speed matches the ground speed.
    const float surface = car.wheels[2]->rpm() * 2 * mathf::PI / 60 * car.wheels[2]->radius;
    EXPECT_NEAR(surface, car.rb->velocity().z, 0.6f);
}

TEST_F(WheelTest, TurnsBothWays) {
    for (float steer : {20.f, -20.f}) {
        World world;
        flatGround(world);
        Car car = makeCar(world, {0, 0.8f, 0});
        runHeadlessFrames(world, 60);
        car.drive(400);
        runHeadlessFrames(world, 120);
        car.drive(150, 0, steer);
        runHeadlessFrames(world, 150);
        const float yaw = yawDegrees(car);
        EXPECT_GT(yaw * steer, 0.f) << steer;       // positive steer turns right (towards +x)
        EXPECT_GT(std::fabs(yaw), 45.f) << steer;
        EXPECT_GT(car.root->transform().position().x * steer, 2.f) << steer;
        EXPECT_GT(car.upright(), 0.95f) << steer;
        EXPECT_GT(car.speed(), 3.f) << steer;
    }
}

TEST_F(WheelTest, HardBrakingStopsWithoutFlipping) {
    flatGround(w);
    Car car = makeCar(w, {0, 0.8f, 0});
    seconds(1);
    car.drive(800);
    seconds(4);
    ASSERT_GT(car.speed(), 12.f);
    const float z0 = car.root->transform().position().z;
    car.drive(0, 5000);
    float worst = 1;
    for (int i = 0; i < 360; ++i) {
        runHeadlessFrames(w, 1);
        worst = std::min(worst, car.upright());
    }
    EXPECT_LT(car.speed(), 0.1f);
    EXPECT_GT(worst, 0.95f);
    EXPECT_LT(car.root->transform().position().z - z0, 50.f);  // locked wheels slide at the asymptote grip
    EXPECT_LT(std::fabs(car.root->transform().position().x), 0.3f);
    EXPECT_EQ(car.wheels[0]->rpm(), 0.f);
}

// A body held fast on every axis (a block frozen until it is let go) is as firm under the tyres
// as fixed ground: a braked car stands on its slope and stops from speed in the same distance.
TEST_F(WheelTest, FrozenBlockHoldsLikeFixedGround) {
    struct Case {
        const char* ground;
        bool frozenBody;
    } cases[] = {{"fixed", false}, {"frozen", true}};
    float stops[2] = {};
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k].ground);
        World world;
        auto& g = world.createObject("Block");
        g.transform().setPosition({0, -0.5f, 0});
        g.transform().setRotation(quat::Euler(8, 0, 0));
        g.AddComponent<BoxCollider>().setSize({60, 1, 400});
        if (cases[k].frozenBody) {
            auto& rb = g.AddComponent<Rigidbody>();
            rb.mass = 400;
            rb.useGravity = false;
            rb.constraints = FreezeAll;
        }
        Car car = makeCar(world, {0, 1.2f, 0});
        car.drive(0, 3000);
        runHeadlessFrames(world, 60);
        const Vector3 parked = car.root->transform().position();
        runHeadlessFrames(world, 240);
        EXPECT_LT(vec::Distance(car.root->transform().position(), parked), 0.05f);
        car.drive(-1500);
        runHeadlessFrames(world, 180);
        ASSERT_GT(car.speed(), 8.f);
        const float z0 = car.root->transform().position().z;
        car.drive(0, 5000);
        runHeadlessFrames(world, 360);
        EXPECT_LT(car.speed(), 0.1f);
        stops[k] = z0 - car.root->transform().position().z;
    }
    EXPECT_NEAR(stops[1], stops[0], 0.3f);
}

TEST_F(WheelTest, ClimbsRampAndLandsTheJump) {
    flatGround(w);
    auto& ramp = w.createObject("Ramp");
    ramp.transform().setPosition({0, 0, 25});
    ramp.transform().setLocalScale({8, 2.5f, 14});
    ramp.AddComponent<MeshCollider>().setPrimitive("ramp");
    Car car = makeCar(w, {0, 0.8f, 0});
    seconds(1);
    car.drive(900);
    float top = 0;
    float worst = 1;
    bool airborne = false;
    for (int i = 0; i < 60 * 8; ++i) {
        runHeadlessFrames(w, 1);
        top = std::max(top, car.root->transform().position().y);
        worst = std::min(worst, car.upright());
        bool any = false;
        for (WheelCollider* wc : car.wheels) any = any || wc->isGrounded();
        airborne = airborne || (!any && car.root->transform().position().z > 32);
        if (car.root->transform().position().z > 70) break;
    }
    EXPECT_GT(top, 2.5f);         // went up the ramp
    EXPECT_TRUE(airborne);        // and off its end
    car.drive(0, 2000);
    seconds(3);
    EXPECT_GT(worst, 0.7f);
    EXPECT_GT(car.upright(), 0.99f);  // landed on its wheels
    for (WheelCollider* wc : car.wheels) EXPECT_TRUE(wc->isGrounded());
}

TEST_F(WheelTest, GrassAndSandGripLess) {
    // The surface is recognised by its material; the car divides its tyre stiffness by 3 on
    // grass and 2 on sand. Braking from the same speed takes longer on the softer surfaces.
    struct Case {
        const char* material;
        float divider;
        float distance = 0;
    } cases[] = {{"Asphalt", 1}, {"TorqSandPhysics", 2}, {"TorqGrassPhysics", 3}};
    for (auto& c : cases) {
        World world;
        flatGround(world, c.material);
        Car car = makeCar(world, {0, 0.8f, 0});
        for (WheelCollider* wc : car.wheels) {
            wc->forwardFriction.stiffness /= c.divider;
            wc->sidewaysFriction.stiffness /= c.divider;
        }
        runHeadlessFrames(world, 60);
        car.rb->setVelocity({0, 0, 15});
        car.drive(0, 5000);
        runHeadlessFrames(world, 60 * 12);
        c.distance = car.root->transform().position().z;
        WheelHit hit;
        ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
        auto* col = hit.collider;
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(col->material()->name, std::string(c.material) + " (Instance)");
        EXPECT_LT(car.speed(), 0.1f) << c.material;
    }
    EXPECT_LT(cases[0].distance * 1.5f, cases[1].distance);
    EXPECT_LT(cases[1].distance * 1.2f, cases[2].distance);
}

}  // namespace

// What the road does to the car in one step must never throw it: a 10 cm step appearing under a
// parked wheel, and a sawtooth of steep 70° faces (normals far from the strut) driven over fast.
TEST_F(WheelTest, SuddenStepsAndSteepFacesDoNotThrowTheCar) {
    flatGround(w);
    Car car = makeCar(w, {0, 0.8f, 0});
    seconds(3);
    const float rest = car.root->transform().position().y;
    auto& step = w.createObject("Step");
    step.transform().setPosition({-0.8f, 0.05f, 1.3f});
    step.AddComponent<BoxCollider>().setSize({0.6f, 0.1f, 0.6f});
    float rise = 0, climb = 0;
    for (int i = 0; i < 120; ++i) {
        runHeadlessFrames(w, 1);
        rise = std::max(rise, car.root->transform().position().y - rest);
        climb = std::max(climb, car.rb->velocity().y);
        for (WheelCollider* wc : car.wheels) EXPECT_TRUE(wc->isGrounded()) << i;
    }
    EXPECT_LT(rise, 0.1f);   // a corner 10 cm up lifts the middle by less
    EXPECT_LT(climb, 0.6f);

    // The sawtooth: each tooth rises 5 cm over 1.8 cm (70°) and falls back over 30 cm.
    auto& teeth = w.createObject("Teeth").AddComponent<MeshCollider>();
    std::vector<Vector3> verts;
    std::vector<int> tris;
    for (int i = 0; i < 60; ++i) {
        const float z = 30 + 0.318f * i;
        const int b = static_cast<int>(verts.size());
        verts.insert(verts.end(), {{-5, 0.001f, z}, {5, 0.001f, z}, {-5, 0.051f, z + 0.018f},
                                   {5, 0.051f, z + 0.018f}, {-5, 0.001f, z + 0.318f}, {5, 0.001f, z + 0.318f}});
        tris.insert(tris.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3, b + 2, b + 4, b + 3, b + 3, b + 4, b + 5});
    }
    teeth.setVertices(std::move(verts));
    teeth.setTriangles(std::move(tris));
    car.rb->setVelocity({0, 0, 20});
    for (WheelCollider* wc : car.wheels) wc->motorTorque = 0;
    float top = 0, worst = 1;
    for (int i = 0; i < 160; ++i) {
        runHeadlessFrames(w, 1);
        top = std::max(top, car.root->transform().position().y - rest);
        worst = std::min(worst, car.upright());
    }
    EXPECT_GT(car.root->transform().position().z, 50.f);  // it went over them
    EXPECT_LT(top, 0.12f);
    EXPECT_GT(worst, 0.98f);
}

// A car parked on a platform that the game moves (kinematic) rides along with it, asleep or not.
TEST_F(WheelTest, ParkedCarRidesAMovingPlatform) {
    auto& deck = w.createObject("Deck");
    deck.AddComponent<BoxCollider>().setSize({30, 1, 30});
    deck.transform().setPosition({0, -0.5f, 0});
    auto& rb = deck.AddComponent<Rigidbody>();
    rb.isKinematic = true;
    Car car = makeCar(w, {0, 0.8f, 0});
    seconds(4);  // settles and falls asleep
    const Vector3 start = car.root->transform().position();
    for (int i = 0; i < 150; ++i) {
        rb.MovePosition({0.02f * i, -0.5f, 0});  // 1 m/s along x
        w.service<PhysicsWorld>().step(0.02f);
    }
    const Vector3 moved = car.root->transform().position() - start;
    EXPECT_NEAR(moved.x, 2.98f, 0.1f);
    EXPECT_NEAR(moved.z, 0.f, 0.05f);
}

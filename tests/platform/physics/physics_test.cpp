// Rigid bodies, colliders, contact and trigger events, queries and materials on small hand-made worlds.
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;

namespace {

// Writes callbacks down as text such as "Crate.enter(Ground)", in the order they arrive. Because
// the sink is shared by the instances, one list shows the order across objects as well as within
// one. Enter collisions are also kept whole, for tests that check contacts, impulse and velocity
// after the step.
struct EventLog : Component {
    // Static, so objects in a test's own local World write to the same list as objects in the
    // fixture's world. While it is null, note() drops the line.
    static inline std::vector<std::string>* sink = nullptr;
    // Copies of the collisions, but the colliders and objects they point to are not copied, so
    // read them while those objects still exist.
    std::vector<Collision> enters;
    void onCollisionEnter(const Collision& c) override {
        enters.push_back(c);
        note("enter", c.collider);
    }
    // Stays are counted and not logged. A resting body would otherwise add a line per step, and
    // the exact comparisons of the log would fail.
    void onCollisionStay(const Collision& c) override { stays++, (void)c; }
    void onCollisionExit(const Collision& c) override { note("exit", c.collider); }
    void onTriggerEnter(Collider& o) override { note("tenter", &o); }
    void onTriggerExit(Collider& o) override { note("texit", &o); }
    // Owner first, then the event, then the other collider's object. The other collider is
    // dereferenced, so it must still be readable during the callback, also when its exit comes
    // from its own destruction.
    void note(const char* what, Collider* other) {
        if (sink) sink->push_back(gameObject().name() + "." + what + "(" + other->gameObject().name() + ")");
    }
    int stays = 0;
};

class PhysicsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the log starts empty here and the static
    // sink has to be pointed at it again.
    void SetUp() override {
        setAssetsDir(ZEL_SOURCE_ASSETS);
        EventLog::sink = &log;
    }
    // Members are destroyed in reverse order, the log before the world. Clearing the sink first
    // keeps a callback fired while the world goes down from writing to a dead vector.
    void TearDown() override { EventLog::sink = nullptr; }

    // The argument is the height of the top surface: the slab is 1 m thick, so for y = 0 its
    // centre lies at -0.5 and it spans -1 to 0. It reaches 20 m from the origin along x and z and
    // has no rigid body.
    GameObject& ground(float y = 0) {
        auto& g = w.createObject("Ground");
        g.transform().setPosition({0, y - 0.5f, 0});
        g.AddComponent<BoxCollider>().setSize({40, 1, 40});
        return g;
    }
    // The collider keeps its default size, a 1 m cube, so a box resting on ground(0) has its
    // centre at 0.5. The owner is reached through the returned body's gameObject().
    Rigidbody& box(const std::string& name, Vector3 pos, float mass = 1) {
        auto& o = w.createObject(name);
        o.transform().setPosition(pos);
        o.AddComponent<BoxCollider>();
        auto& rb = o.AddComponent<Rigidbody>();
        rb.mass = mass;
        return rb;
    }
    // Advances the physics alone, 50 steps to the second. Tests that need the rest of a frame,
    // such as a destroy being carried out, use runHeadlessFrames instead.
    void steps(int n) {
        for (int i = 0; i < n; ++i) physics().step(0.02f);
    }
    // This is the service of the fixture's world. A test that builds a local World has to step
    // that world's own service, or nothing in it moves.
    PhysicsWorld& physics() { return w.service<PhysicsWorld>(); }

    World w;
    std::vector<std::string> log;
};

// ---------- bodies ----------

TEST_F(PhysicsTest, FallingBodyLandsAndRestsOnEachGroundKind) {
    // All three grounds have their top at y = 0, so one set of expectations fits them.
    struct Case {
        const char* ground;
    } cases[] = {{"box"}, {"plane"}, {"mesh"}};
    for (auto& c : cases) {
        World world;
        auto& g = world.createObject("Ground");
        if (std::string(c.ground) == "box") {
            g.transform().setPosition({0, -0.5f, 0});
            g.AddComponent<BoxCollider>().setSize({20, 1, 20});
        } else if (std::string(c.ground) == "plane") {
            g.AddComponent<MeshCollider>().setPrimitive("plane");
        } else {
            auto& m = g.AddComponent<MeshCollider>();
            // Four corners and a centre vertex, joined as a fan of four triangles facing up. For
            // 0, 4, 1 the edges from vertex 0 are (10, 0, 10) and (20, 0, 0), whose cross product
            // is (0, 200, 0). Keep that winding when editing the indices.
            m.setVertices({{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {0, 0, 0}});
            m.setTriangles({0, 4, 1, 1, 4, 3, 3, 4, 2, 2, 4, 0});
        }
        auto& o = world.createObject("Crate");
        // Set off-centre, yet the crate's footprint still covers the origin, so on the mesh it
        // lands across the vertex where all four triangles meet.
        o.transform().setPosition({0.3f, 3, -0.2f});
        o.AddComponent<BoxCollider>();
        auto& rb = o.AddComponent<Rigidbody>();
        runHeadlessFrames(world, 180);
        EXPECT_NEAR(o.transform().position().y, 0.5f, 0.03f) << c.ground;
        EXPECT_LT(vec::Magnitude(rb.velocity()), 0.05f) << c.ground;
        // A dot product of 0.999 allows a tilt of about 2.6 degrees, so a crate that came to rest
        // on an edge or a side fails.
        EXPECT_GT(glm::dot(o.transform().up(), vec::up), 0.999f) << c.ground;
    }
}

// A script reading the ground's own material (a surface check under a wheel) changes no shape:
// the ground keeps its body, so what rests on it goes on resting and hears nothing new.
TEST_F(PhysicsTest, GroundReadForItsOwnMaterialKeepsWhatRestsOnIt) {
    struct Case {
        const char* ground;
    } cases[] = {{"box"}, {"mesh"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ground);
        World world;
        auto& g = world.createObject("Ground");
        // Held as the base type, so the material checks below run unchanged for either shape.
        Collider* gc = nullptr;
        if (std::string(c.ground) == "box") {
            g.transform().setPosition({0, -0.5f, 0});
            auto& b = g.AddComponent<BoxCollider>();
            b.setSize({20, 1, 20});
            gc = &b;
        } else {
            auto& m = g.AddComponent<MeshCollider>();
            m.setVertices({{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {0, 0, 0}});
            m.setTriangles({0, 4, 1, 1, 4, 3, 3, 4, 2, 2, 4, 0});
            gc = &m;
        }
        auto& o = world.createObject("Crate");
        o.transform().setPosition({1, 0.6f, 2});
        o.AddComponent<BoxCollider>();
        auto& rb = o.AddComponent<Rigidbody>();
        o.AddComponent<EventLog>();
        auto& phys = world.service<PhysicsWorld>();
        // Five seconds, enough for the 0.1 m drop to settle and the crate to fall asleep. The two
        // assertions after it are preconditions: without sleep and a single enter, the later
        // checks would prove nothing.
        for (int i = 0; i < 250; ++i) phys.step(0.02f);
        ASSERT_TRUE(rb.IsSleeping());
        ASSERT_EQ(log, (std::vector<std::string>{"Crate.enter(Ground)"}));
        // Compared exactly further down. A sleeping body is not moved at all, so even a tiny nudge
        // from a rebuilt ground would show.
        const Vector3 rest = o.transform().position();
        // This read is the action under test: it gives the collider its own copy of the default
        // material. The 20 steps that follow would reveal a ground body replaced because of it, as
        // an exit, a second enter or a woken crate.
        ASSERT_EQ(gc->material()->name, "Default (Instance)");
        for (int i = 0; i < 20; ++i) phys.step(0.02f);
        EXPECT_EQ(log, (std::vector<std::string>{"Crate.enter(Ground)"}));
        EXPECT_TRUE(rb.IsSleeping());
        EXPECT_EQ(o.transform().position(), rest);
        // The copy is the collider's material from then on: a slippery one lets a pushed crate slide.
        gc->material()->dynamicFriction = 0;
        // With Minimum the smaller of the two frictions counts, so the ground's zero wins whatever
        // the crate's own material says.
        gc->material()->frictionCombine = PhysicMaterialCombine::Minimum;
        // Also has to wake the sleeping crate. Without friction, 4 m/s over 25 steps of 0.02 s
        // gives 2 m, and the check asks for more than 1.9.
        rb.setVelocity({4, 0, 0});
        for (int i = 0; i < 25; ++i) phys.step(0.02f);
        EXPECT_GT(o.transform().position().x, rest.x + 1.9f);
        // The log belongs to the fixture and outlives this case's world. The next case expects
        // exactly one line in it.
        log.clear();
    }
}

// A triangle-mesh ground built again (moved to another layer): the triangles it has then are
// the ones it collides with, whether or not they changed meanwhile.
TEST_F(PhysicsTest, MeshGroundRebuiltKeepsItsTrianglesCurrent) {
    struct Case {
        const char* what;
        float raise;  // applied to every vertex together with the layer change
    } cases[] = {{"layer only", 0.f}, {"layer and a raised mesh", 1.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        auto& g = world.createObject("Road");
        auto& m = g.AddComponent<MeshCollider>();
        m.setVertices({{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {0, 0, 0}});
        m.setTriangles({0, 4, 1, 1, 4, 3, 3, 4, 2, 2, 4, 0});
        auto& phys = world.service<PhysicsWorld>();
        // Height of the ground under (3, 2). A miss gives -100, far from the heights expected
        // here, so it fails the comparison instead of passing for a flat ground at 0.
        auto groundAt = [&] {
            RaycastHit hit;
            if (!phys.raycast({3, 5, 2}, {0, -1, 0}, 20, ~0, QueryTriggerInteraction::Ignore, nullptr, &hit)) return -100.f;
            return hit.point.y;
        };
        // Simulates the mesh once before it is changed, so that what follows is a rebuild and not
        // the first build.
        phys.step(0.02f);
        ASSERT_NEAR(groundAt(), 0.f, 1e-4f);
        // A copy that is edited and handed back. In the first case the raise is 0, so setVertices
        // receives equal vertices and the triangles must still be there afterwards.
        std::vector<Vector3> raised = m.vertices();
        for (Vector3& v : raised) v.y += c.raise;
        m.setVertices(std::move(raised));
        g.setLayer(3);
        phys.step(0.02f);
        EXPECT_NEAR(groundAt(), c.raise, 1e-4f);
        auto& o = world.createObject("Crate");
        // Dropped on the spot the ray measured, so queries and contacts are checked against the
        // same triangles.
        o.transform().setPosition({3, 3, 2});
        o.AddComponent<BoxCollider>();
        o.AddComponent<Rigidbody>();
        for (int i = 0; i < 150; ++i) phys.step(0.02f);
        EXPECT_NEAR(o.transform().position().y, c.raise + 0.5f, 0.03f);
    }
}

// A platform that stands still lets what rests on it fall asleep; moved again, by any means, it
// lifts what rests on it.
TEST_F(PhysicsTest, IdlePlatformLetsItsLoadSleepAndWakesItWhenItMoves) {
    struct Case {
        const char* how;
        bool movePosition;  // else its transform is set
    } cases[] = {{"MovePosition", true}, {"transform", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        World world;
        auto& lift = world.createObject("Lift");
        // The lift's top is at 0.5. The crate starts with its centre at 1.05, falls 5 cm and
        // settles at 1.0.
        lift.AddComponent<BoxCollider>().setSize({6, 1, 6});
        auto& lrb = lift.AddComponent<Rigidbody>();
        lrb.isKinematic = true;
        auto& crate = world.createObject("Crate");
        crate.transform().setPosition({0, 1.05f, 0});
        crate.AddComponent<BoxCollider>();
        auto& crb = crate.AddComponent<Rigidbody>();
        auto& phys = world.service<PhysicsWorld>();
        // Four seconds without touching the lift. A kinematic body that counted as moving while it
        // stands still would keep the crate awake and fail the assertion below.
        for (int i = 0; i < 200; ++i) phys.step(0.02f);
        ASSERT_TRUE(crb.IsSleeping());
        for (int i = 1; i <= 50; ++i) {
            const Vector3 to{0, 0.02f * static_cast<float>(i), 0};  // 1 m/s up
            // MovePosition sets a target that the next step carries the body to, while the other
            // branch writes the transform and leaves the physics to notice. The load has to be
            // lifted either way.
            if (c.movePosition) lrb.MovePosition(to);
            else lift.transform().setPosition(to);
            phys.step(0.02f);
        }
        // The lift ends 1 m higher with its top at 1.5, which puts the crate's centre at 2.0. A
        // crate left asleep would have stayed at 1.0.
        EXPECT_NEAR(crate.transform().position().y, 2.0f, 0.05f);
        EXPECT_FALSE(crb.IsSleeping());
    }
}

// Drag multiplies the velocity by 1 - drag * dt in each step. Here 10 becomes 9.9 after one step
// and 10 * 0.99^10, about 9.04, after ten; the spin goes from 2 to 1.96. Gravity is off so that
// nothing else changes the speed.
TEST_F(PhysicsTest, DragScalesVelocityEachStep) {
    auto& rb = box("B", {0, 10, 0});
    rb.useGravity = false;
    rb.drag = 0.5f;
    rb.angularDrag = 1.f;
    rb.setVelocity({10, 0, 0});
    rb.setAngularVelocity({0, 2, 0});
    steps(1);
    EXPECT_NEAR(rb.velocity().x, 10 * (1 - 0.5f * 0.02f), 1e-4f);
    EXPECT_NEAR(rb.angularVelocity().y, 2 * (1 - 1.f * 0.02f), 1e-4f);
    steps(9);
    EXPECT_NEAR(rb.velocity().x, 10 * std::pow(0.99f, 10.f), 1e-3f);
    rb.drag = 100;  // more than one step can take: stops, never reverses
    steps(1);
    // Unclamped, the factor would be 1 - 100 * 0.02 = -1 and the body would fly backwards. The
    // comparison is exact because the factor stops at zero.
    EXPECT_EQ(rb.velocity().x, 0.f);
}

TEST_F(PhysicsTest, KinematicSwitchMidFlightHoldsThenReleases) {
    auto& rb = box("B", {0, 20, 0});
    steps(25);
    // Half a second of fall gives about -4.9 m/s. This makes sure there is a speed to lose when
    // the body turns kinematic.
    ASSERT_LT(rb.velocity().y, -4.f);
    rb.isKinematic = true;
    steps(1);
    // Read one step after the switch, when it has taken effect. From there the position must not
    // change by a single bit.
    const Vector3 held = rb.transform().position();
    steps(20);
    EXPECT_EQ(rb.transform().position(), held);
    // It follows its transform while kinematic, and ray casts find it there.
    rb.transform().setPosition({5, 8, 0});
    // The step brings the new transform into the physics. The cube's centre is then at 8, so the
    // ray meets its top at 8.5.
    steps(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({5, 20, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody, &rb);
    EXPECT_NEAR(hit.point.y, 8.5f, 1e-3f);
    rb.isKinematic = false;
    // Two steps from rest give 9.81 * 0.04, about 0.39 m/s. Had the old speed survived the
    // kinematic spell, it would be above 5 m/s.
    steps(2);
    // Released from rest, not with the speed it had before.
    EXPECT_NEAR(rb.velocity().y, -9.81f * 0.04f, 0.02f);
    EXPECT_LT(rb.transform().position().y, 8.f);
}

TEST_F(PhysicsTest, FrozenAxesDoNotMove) {
    auto& rb = box("B", {0, 5, 0});
    rb.constraints = FreezePositionX | FreezePositionZ | FreezeRotation;
    for (int i = 0; i < 20; ++i) {
        // Pushed again before each step to keep the frozen axes under load. Unfrozen, 50 N on 1 kg
        // would carry the box about 4 m along x and z in these 0.4 s.
        rb.AddForce({50, 0, 50});
        rb.AddTorque({10, 10, 10});
        steps(1);
    }
    const Vector3 p = rb.transform().position();
    EXPECT_FLOAT_EQ(p.x, 0.f);
    EXPECT_FLOAT_EQ(p.z, 0.f);
    // The y axis is left free, and 0.4 s of fall takes about 0.8 m off the starting 5. This shows
    // the constraints did not simply hold the whole body.
    EXPECT_LT(p.y, 4.5f);
    // The absolute value is needed because q and -q are the same rotation.
    EXPECT_GT(std::fabs(glm::dot(rb.transform().rotation(), quat::identity())), 0.99999f);
}

// Force and Acceleration are spread over the step, Impulse and VelocityChange act at once; Force
// and Impulse are divided by the mass. With mass 2 and push 1 this gives 1 * 0.02 / 2 = 0.01, 1 *
// 0.02 = 0.02, 1 / 2 = 0.5 and 1.
TEST_F(PhysicsTest, ForceModesTable) {
    struct Case {
        ForceMode mode;
        float expectedVx;  // mass 2, push 1 along x, one 0.02 s step
    } cases[] = {{ForceMode::Force, 0.01f}, {ForceMode::Acceleration, 0.02f}, {ForceMode::Impulse, 0.5f},
                 {ForceMode::VelocityChange, 1.f}};
    for (auto& c : cases) {
        World world;
        auto& o = world.createObject("B");
        o.AddComponent<BoxCollider>();
        auto& rb = o.AddComponent<Rigidbody>();
        rb.mass = 2;
        rb.useGravity = false;
        rb.AddForce({1, 0, 0}, c.mode);
        world.service<PhysicsWorld>().step(0.02f);
        EXPECT_NEAR(rb.velocity().x, c.expectedVx, 1e-4f) << static_cast<int>(c.mode);
        // Relative force follows the body's facing.
        o.transform().setRotation(quat::Euler(0, 90, 0));
        // Clears the first push, so the second is measured alone. Turned 90 degrees about y, the
        // body's +z points along world +x, which is why the same expected x speed applies.
        rb.setVelocity({0, 0, 0});
        rb.AddRelativeForce({0, 0, 1}, c.mode);
        world.service<PhysicsWorld>().step(0.02f);
        EXPECT_NEAR(rb.velocity().x, c.expectedVx, 1e-4f) << static_cast<int>(c.mode);
        EXPECT_NEAR(rb.velocity().z, 0.f, 1e-4f);
    }
    // Off-centre push: linear and angular change, and the point velocity agrees.
    auto& rb = box("C", {0, 0, 0}, 2);
    rb.useGravity = false;
    // The offset does not weaken the linear part: 1 / 2 = 0.5 m/s. The turning part is (0.5, 0, 0)
    // x (0, 0, 1) = (0, -0.5, 0), hence a spin about -y.
    rb.AddForceAtPosition({0, 0, 1}, rb.worldCenterOfMass() + Vector3(0.5f, 0, 0), ForceMode::Impulse);
    steps(1);
    EXPECT_NEAR(rb.velocity().z, 0.5f, 1e-4f);
    EXPECT_LT(rb.angularVelocity().y, -0.1f);  // pushing +z at +x turns about −y
    // At the pushed point the spin adds to the forward speed, so the result must exceed the 0.5 of
    // the centre of mass.
    Vector3 pv = rb.GetPointVelocity(rb.worldCenterOfMass() + Vector3(0.5f, 0, 0));
    EXPECT_GT(pv.z, 0.5f);
}

TEST_F(PhysicsTest, ChildColliderJoinsTheParentsCompound) {
    ground();
    auto& car = w.createObject("Body");
    car.transform().setPosition({0, 2, 0});
    car.AddComponent<BoxCollider>();
    auto& rb = car.AddComponent<Rigidbody>();
    auto& pod = w.createObject("Pod", &car.transform());
    pod.transform().setLocalPosition({2, 0, 0});
    auto& sphere = pod.AddComponent<SphereCollider>();
    car.AddComponent<EventLog>();
    runHeadlessFrames(w, 150);
    // One body: both shapes rest on the ground and move together.
    EXPECT_NEAR(car.transform().position().y, 0.5f, 0.05f);
    EXPECT_NEAR(pod.transform().position().y, 0.5f, 0.05f);
    EXPECT_EQ(sphere.attachedRigidbody(), &rb);
    // The unit cube has volume 1 and the sphere of radius 0.5 has 0.5236 at x = 2, so the centre
    // lies at 1.0472 / 1.5236, about 0.69.
    EXPECT_NEAR(rb.centerOfMass.x, 2 * 0.5236f / (1 + 0.5236f), 0.01f);  // volume-weighted centre
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({2, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, &sphere);
    EXPECT_EQ(hit.rigidbody, &rb);
    // The collider names the shape that was hit, but the transform is that of the object holding
    // the rigid body, not the pod's.
    EXPECT_EQ(hit.transform, &car.transform());
    // The rigid body's object hears about contacts of its child collider.
    bool sawPod = false;
    // Searches all recorded enters, since the test does not fix which of the two shapes touches
    // the ground first.
    for (auto& c : car.GetComponent<EventLog>()->enters)
        for (auto& p : c.contacts) sawPod = sawPod || p.thisCollider == &sphere;
    EXPECT_TRUE(sawPod);
}

TEST_F(PhysicsTest, CenterOfMassMovesWithoutMovingTheBody) {
    ground();
    auto& rb = box("Crate", {0, 0.5f, 0}, 10);
    steps(50);
    EXPECT_NEAR(rb.centerOfMass.y, 0.f, 1e-6f);  // computed: the box centre
    const Vector3 before = rb.transform().position();
    // A local offset, given while the crate rests. It stays well inside the 0.5 m half width of
    // the base, so the crate does not tip and any shift of the transform comes from the change
    // itself.
    rb.centerOfMass = {0, -0.4f, 0.2f};
    steps(5);
    EXPECT_NEAR(vec::Distance(rb.transform().position(), before), 0.f, 0.01f);
    EXPECT_NEAR(rb.worldCenterOfMass().y, before.y - 0.4f, 0.01f);
    rb.centerOfMass = {0, -0.3f, 0.1f};  // and again, now in place
    steps(5);
    EXPECT_NEAR(rb.worldCenterOfMass().z, before.z + 0.1f, 0.01f);
    // Drops the value set by hand and returns to the one computed from the colliders, which is
    // zero for a centred box.
    rb.ResetCenterOfMass();
    steps(1);
    EXPECT_NEAR(vec::Magnitude(rb.centerOfMass), 0.f, 1e-5f);
    EXPECT_NEAR(vec::Distance(rb.transform().position(), before), 0.f, 0.01f);
}

// At 80 m/s the pellet covers 1.6 m per step, from z = -3 to -1.4 to 0.2. The wall fills -0.05 to
// 0.05 and the radius is 0.05, so no step ends in an overlap and Discrete sees nothing. Continuous
// has to catch it in between.
TEST_F(PhysicsTest, ContinuousDetectionStopsFastSmallBodies) {
    struct Case {
        CollisionDetectionMode mode;
        bool passesThrough;
    } cases[] = {{CollisionDetectionMode::Discrete, true}, {CollisionDetectionMode::Continuous, false}};
    for (auto& c : cases) {
        World world;
        auto& wall = world.createObject("Wall");
        wall.AddComponent<BoxCollider>().setSize({4, 4, 0.1f});
        auto& bullet = world.createObject("Pellet");
        bullet.transform().setPosition({0, 0, -3});
        bullet.AddComponent<SphereCollider>().setRadius(0.05f);
        auto& rb = bullet.AddComponent<Rigidbody>();
        rb.useGravity = false;
        rb.collisionDetectionMode = c.mode;
        rb.setVelocity({0, 0, 80});
        for (int i = 0; i < 10; ++i) world.service<PhysicsWorld>().step(0.02f);
        EXPECT_EQ(bullet.transform().position().z > 0.1f, c.passesThrough) << static_cast<int>(c.mode);
    }
}

TEST_F(PhysicsTest, KinematicMovePositionPushesAndDestroyedColliderOwesItsExit) {
    ground();
    auto& pusher = box("Pusher", {-2, 0.5f, 0}, 1);
    pusher.isKinematic = true;
    pusher.gameObject().AddComponent<EventLog>();
    auto& crate = box("Crate", {0, 0.5f, 0}, 1);
    crate.gameObject().AddComponent<EventLog>();
    steps(10);
    for (int i = 0; i < 40; ++i) {
        // The target is built on the position reached so far, so a step that fell short would
        // carry over. Forty moves of 0.05 bring the pusher from -2 to 0, and two half widths then
        // put the crate near x = 1.
        pusher.MovePosition(pusher.position() + Vector3(0.05f, 0, 0));
        steps(1);
    }
    EXPECT_NEAR(pusher.transform().position().x, 0.f, 1e-3f);  // moved exactly as asked
    EXPECT_GT(crate.transform().position().x, 0.9f);           // and shoved the crate along
    log.clear();
    w.destroy(pusher.gameObject());
    runHeadlessFrames(w, 1);
    // The pusher has a listener too, but it is destroyed along with its object, so the surviving
    // crate alone is told.
    EXPECT_EQ(log, (std::vector<std::string>{"Crate.exit(Pusher)"}));
}

// ---------- events ----------

TEST_F(PhysicsTest, CollisionEnterStayExitInIdOrderWithImpactVelocityAndNormal) {
    auto& g = ground();
    g.AddComponent<EventLog>();
    auto& rb = box("Crate", {0, 2.5f, 0});
    rb.gameObject().AddComponent<EventLog>();
    // Stops at the step of first contact, so the log holds just the enters. The 2 m fall takes
    // about 0.64 s, or 32 steps; the limit of 60 ends the loop if no contact comes.
    for (int i = 0; i < 60 && log.empty(); ++i) steps(1);
    // Ground was created before Crate and is told first. The exits below must come in the same
    // order.
    ASSERT_EQ(log, (std::vector<std::string>{"Ground.enter(Crate)", "Crate.enter(Ground)"}));
    // Refers into the listener's vector, so it is valid until another enter is appended there. The
    // steps below add stays and exits, not enters.
    const Collision& c = rb.gameObject().GetComponent<EventLog>()->enters.at(0);
    EXPECT_EQ(c.collider, g.GetComponent<BoxCollider>());
    EXPECT_EQ(c.rigidbody, nullptr);
    EXPECT_EQ(c.gameObject, &g);
    ASSERT_FALSE(c.contacts.empty());
    for (auto& p : c.contacts) {
        EXPECT_NEAR(p.normal.y, 1.f, 1e-3f);  // from the ground towards the crate
        EXPECT_EQ(p.thisCollider, rb.gameObject().GetComponent<BoxCollider>());
        EXPECT_NEAR(p.point.y, 0.f, 0.05f);
    }
    // The other side's velocity minus the own: the ground's 0 minus the crate's -6.26 is positive.
    // The ground's copy of the event carries the opposite sign.
    EXPECT_NEAR(c.relativeVelocity.y, std::sqrt(2 * 9.81f * 2.f), 0.5f);  // impact speed
    EXPECT_GT(c.impulse.y, 0.f);
    const Collision& cg = g.GetComponent<EventLog>()->enters.at(0);
    EXPECT_EQ(cg.rigidbody, &rb);
    EXPECT_NEAR(cg.contacts.at(0).normal.y, -1.f, 1e-3f);
    EXPECT_NEAR(cg.relativeVelocity.y, -c.relativeVelocity.y, 1e-4f);
    log.clear();
    steps(20);
    EXPECT_TRUE(log.empty());
    EXPECT_GE(rb.gameObject().GetComponent<EventLog>()->stays, 15);
    // Lifts the crate clear without destroying anything, so both sides are still there to hear the
    // exit.
    rb.transform().setPosition({0, 5, 0});
    steps(1);
    EXPECT_EQ(log, (std::vector<std::string>{"Ground.exit(Crate)", "Crate.exit(Ground)"}));
}

// Contacts are only gathered for a side with a listener; one added by the other side's callback
// in the same step still hears the event.
TEST_F(PhysicsTest, AListenerAddedDuringTheStepHearsTheSameEvent) {
    // Sits on the ground, which is told first, and gives the crate its listener before the crate's
    // own turn comes in the same step. The lookup keeps it from adding a second one.
    struct Recruiter : Component {
        void onCollisionEnter(const Collision& c) override {
            if (c.gameObject && !c.gameObject->GetComponent<EventLog>()) c.gameObject->AddComponent<EventLog>();
        }
    };
    auto& g = ground();
    g.AddComponent<Recruiter>();
    auto& rb = box("Crate", {0, 2.5f, 0});
    // Nothing but the recruited listener writes to the log here. If it never hears the event, the
    // loop runs out and the comparison below fails.
    for (int i = 0; i < 60 && log.empty(); ++i) steps(1);
    EXPECT_EQ(log, (std::vector<std::string>{"Crate.enter(Ground)"}));
    auto* heard = rb.gameObject().GetComponent<EventLog>();
    ASSERT_NE(heard, nullptr);
    ASSERT_EQ(heard->enters.size(), 1u);
    EXPECT_EQ(heard->enters[0].collider, g.GetComponent<BoxCollider>());
    steps(5);
    EXPECT_GE(heard->stays, 4);  // from the next step on, with its contacts
}

// Ways for an overlap to end, differing in who is still there to hear it. Leaving and disabling
// the collider tell both sides; destroying or deactivating the zone silences its own listener, so
// the ball alone hears the exit.
TEST_F(PhysicsTest, TriggerEnterAndExitIncludingOwedExits) {
    struct Case {
        const char* end;  // how the overlap ends
    } cases[] = {{"leave"}, {"destroy"}, {"deactivate"}, {"disable"}};
    for (auto& c : cases) {
        log.clear();
        World world;
        auto& zone = world.createObject("Zone");
        auto& tc = zone.AddComponent<BoxCollider>();
        tc.setIsTrigger(true);
        tc.setSize({4, 4, 4});
        zone.AddComponent<EventLog>();
        auto& ball = world.createObject("Ball");
        ball.transform().setPosition({0, 0, 0});
        ball.AddComponent<SphereCollider>();
        auto& rb = ball.AddComponent<Rigidbody>();
        rb.useGravity = false;
        ball.AddComponent<EventLog>();
        runHeadlessFrames(world, 3);
        ASSERT_EQ(log, (std::vector<std::string>{"Zone.tenter(Ball)", "Ball.tenter(Zone)"})) << c.end;
        log.clear();
        runHeadlessFrames(world, 3);
        EXPECT_TRUE(log.empty()) << c.end;  // no repeats while inside
        std::string e = c.end;
        if (e == "leave") {
            // The ball has to travel 2.5 m to be clear: half the zone's 4 m plus its own radius of
            // 0.5.
            rb.setVelocity({0, 0, 60});
            runHeadlessFrames(world, 10);
            EXPECT_EQ(log, (std::vector<std::string>{"Zone.texit(Ball)", "Ball.texit(Zone)"})) << e;
        } else if (e == "destroy") {
            world.destroy(zone);
            runHeadlessFrames(world, 1);
            EXPECT_EQ(log, (std::vector<std::string>{"Ball.texit(Zone)"})) << e;
        } else if (e == "deactivate") {
            zone.SetActive(false);
            // Checked with no frame in between: the exit is delivered during the SetActive call
            // itself. Disabling the collider below is held to the same.
            EXPECT_EQ(log, (std::vector<std::string>{"Ball.texit(Zone)"})) << e;
            log.clear();
            // The ball never moved, so switching the zone on again starts a new overlap and both
            // sides hear a fresh enter.
            zone.SetActive(true);
            runHeadlessFrames(world, 2);
            EXPECT_EQ(log, (std::vector<std::string>{"Zone.tenter(Ball)", "Ball.tenter(Zone)"})) << e;
        } else {
            tc.setEnabled(false);
            EXPECT_EQ(log, (std::vector<std::string>{"Zone.texit(Ball)", "Ball.texit(Zone)"})) << e;
        }
        // Nothing further once it is over.
        log.clear();
        runHeadlessFrames(world, 5);
        // The deactivate case ends with the zone active and the ball inside it again, so its
        // overlap is not over at this point.
        if (e != "deactivate") {
            EXPECT_TRUE(log.empty()) << e;
        }
    }
}

// A zone riding on a rigid body rests while it stands still (the physics skips it), yet it
// hears every overlap that begins or ends: with a collider made inside it, a static block moved
// in and out, the zone itself carried onto a block and back, and a crate falling through.
TEST_F(PhysicsTest, RestingZoneOnARigidBodyHearsEveryOverlap) {
    struct Case {
        const char* what;
        std::vector<std::string> heard;
    } cases[] = {
        {"made inside", {"Zone.tenter(Block)"}},
        {"moved in and out", {"Zone.tenter(Block)", "Zone.texit(Block)"}},
        {"zone carried there and back", {"Zone.tenter(Block)", "Zone.texit(Block)"}},
        {"crate falling through", {"Zone.tenter(Crate)", "Zone.texit(Crate)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        World world;
        auto& phys = world.service<PhysicsWorld>();
        auto run = [&](int n) {
            for (int i = 0; i < n; ++i) phys.step(0.02f);
        };
        auto& zone = world.createObject("Zone");
        auto& zrb = zone.AddComponent<Rigidbody>();
        zrb.isKinematic = true;
        zrb.useGravity = false;
        auto& tc = zone.AddComponent<BoxCollider>();
        tc.setIsTrigger(true);
        tc.setSize({4, 4, 4});
        zone.AddComponent<EventLog>();
        const std::string what = c.what;
        // Blocks carry no rigid body and no listener, so the log holds the zone's side of the
        // story alone.
        auto block = [&](Vector3 at) -> GameObject& {
            auto& b = world.createObject("Block");
            b.transform().setPosition(at);
            b.AddComponent<BoxCollider>();
            return b;
        };
        // Made before the resting phase, so that the later move concerns an object the physics
        // already knows. At x = 10 it spans 9.5 to 10.5, well outside the zone's reach of 2.
        GameObject* far = what == "moved in and out" || what == "zone carried there and back" ? &block({10, 0, 0}) : nullptr;
        run(10);  // long enough to rest
        ASSERT_TRUE(log.empty());
        if (what == "made inside") {
            block({0, 0, 0});
            run(3);
        } else if (what == "moved in and out") {
            far->transform().setPosition({0, 0, 0});
            run(3);
            far->transform().setPosition({10, 0, 0});
            run(3);
        } else if (what == "zone carried there and back") {
            zone.transform().setPosition({10, 0, 0});
            run(3);
            zone.transform().setPosition({0, 0, 0});
            run(3);
        } else {
            auto& crate = world.createObject("Crate");
            crate.transform().setPosition({0, 6, 0});
            crate.AddComponent<BoxCollider>();
            crate.AddComponent<Rigidbody>();
            // Two seconds take the crate from 6 to about -14. It touches the zone after falling
            // 3.5 m and is clear after 8.5 m, as a trigger does not hold it up.
            run(100);
        }
        EXPECT_EQ(log, c.heard);
    }
}

TEST_F(PhysicsTest, IgnoredLayersPassThrough) {
    ground();
    auto& rb = box("Ghost", {0, 2, 0});
    rb.gameObject().setLayer(9);
    // Takes effect for the pair of layers, not for one body. The ghost then falls about 7 m in 1.2
    // s, where a colliding box would rest at 0.5.
    Physics::IgnoreLayerCollision(0, 9, true);
    steps(60);
    EXPECT_LT(rb.transform().position().y, -1.f);
    // The setting concerns layers and not this test's objects, so it is put back and read again.
    Physics::IgnoreLayerCollision(0, 9, false);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(0, 9));
}

// ---------- queries ----------

TEST_F(PhysicsTest, RaycastHitMissSkipOwnAndTriggers) {
    auto& g = ground();
    auto& zone = w.createObject("Zone");
    zone.transform().setPosition({0, 3, 0});
    auto& tc = zone.AddComponent<BoxCollider>();
    tc.setIsTrigger(true);
    auto& car = box("Car", {0, 1.5f, 0});
    car.isKinematic = true;

    RaycastHit hit;
    // No step has run, so the query has to find colliders that were just created. The zone's top
    // at 3.5 is passed by because this call does not ask for triggers; the car's top at 2 gives
    // the distance 8.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, car.gameObject().GetComponent<BoxCollider>());
    EXPECT_NEAR(hit.distance, 8.f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.f, 1e-4f);

    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100.f, ~0, QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.collider, &tc);
    // This overload takes a body to skip, as a car needs when it looks for the road from inside
    // its own shape.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100.f, &car));
    EXPECT_EQ(hit.collider, g.GetComponent<BoxCollider>());
    EXPECT_NEAR(hit.point.y, 0.f, 1e-3f);  // big box ground, exact to the millimetre
    ASSERT_TRUE(Physics::Raycast({13.7f, 10, -17.3f}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 0.f, 1e-3f);

    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 1, 0}, hit));
    // A 5 m ray from y = 10 ends at 5, above the highest collider. The next line gives a zero
    // direction, which counts as a miss.
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 5.f));
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 0, 0}, hit));
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100.f, ~(1 << 0)));

    auto all = Physics::RaycastAll({0, 10, 0}, {0, -1, 0}, 100, ~0, QueryTriggerInteraction::Collide);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].collider, &tc);
    // Nearest first: the zone at 6.5 m, the car at 8 and the ground at 10.
    EXPECT_EQ(all[2].collider, g.GetComponent<BoxCollider>());

    // The small sphere lies wholly inside the car's box and crosses none of its faces, yet the
    // overlap is reported.
    auto near = Physics::OverlapSphere({0, 1.5f, 0}, 0.2f);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0], car.gameObject().GetComponent<BoxCollider>());
}

// A ray of any length reports the nearest surface, whether it lies a hand's width away, beyond
// the first few metres, or behind a closer body the query skips.
TEST_F(PhysicsTest, LongRaysFindTheNearestHitNearOrFar) {
    auto& g = ground();
    auto& car = box("Car", {0, 1.5f, 0});  // top at 2 m
    car.isKinematic = true;
    car.gameObject().setLayer(8);
    auto& far = w.createObject("FarShelf");
    far.transform().setPosition({30, -20.5f, 0});  // top at -20 m, under the ground's edge
    far.AddComponent<BoxCollider>().setSize({2, 1, 2});
    const Collider* carC = car.gameObject().GetComponent<BoxCollider>();
    const Collider* groundC = g.GetComponent<BoxCollider>();
    const Collider* farC = far.GetComponent<BoxCollider>();
    struct Case {
        Vector3 from;
        const Rigidbody* ignore;
        int mask;
        const Collider* want;
        float distance;
    };
    const Case cases[] = {
        {{0, 2.3f, 0}, nullptr, ~0, carC, 0.3f},          // close by
        {{0, 2.3f, 0}, &car, ~0, groundC, 2.3f},          // the close body skipped
        {{0, 9.f, 0}, &car, ~0, groundC, 9.f},            // far below, nothing near
        {{0, 2.3f, 0}, nullptr, ~(1 << 8), groundC, 2.3f},  // the close body's layer left out
        {{30, 0.f, 0}, nullptr, ~0, farC, 20.f},          // past the ground, well below
        {{30, -21.f, 0}, nullptr, ~0, nullptr, 0},        // under everything
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        const bool found = Physics::Raycast(c.from, {0, -1, 0}, hit, Physics::Infinity, c.ignore, c.mask);
        ASSERT_EQ(found, c.want != nullptr) << c.from.y;
        // After a miss there is nothing in the hit to compare.
        if (!found) continue;
        EXPECT_EQ(hit.collider, c.want) << c.from.y;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.from.y;
    }
}

// ---------- materials ----------

TEST_F(PhysicsTest, MaterialsByNameAndInstanceReadBack) {
    auto grass = PhysicMaterial::load("TorqGrassPhysics");
    ASSERT_TRUE(grass);
    EXPECT_EQ(grass->name, "TorqGrassPhysics");
    // The same pointer, not an equal copy, so a change made through it would reach all colliders
    // that share the material.
    EXPECT_EQ(PhysicMaterial::load("TorqGrassPhysics"), grass);  // shared
    ASSERT_TRUE(PhysicMaterial::load("TorqSandPhysics"));
    ASSERT_TRUE(PhysicMaterial::load("Asphalt"));
    for (const char* bad : {"NoSuchMaterial", "../config/game", "/etc/passwd", ""}) {
        std::string why;
        EXPECT_EQ(PhysicMaterial::load(bad, &why), nullptr) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    auto& o = w.createObject("Lawn");
    auto& col = o.AddComponent<BoxCollider>();
    // Set by name, as a scene file does.
    struct NoRefs : ReadContext {
        // A material is given by name and refers to no scene object, so a resolver that finds
        // nothing is enough.
        GameObject* resolve(const nlohmann::json&) override { return nullptr; }
    } ctx;
    readField(*TypeRegistry::instance().find("BoxCollider"), static_cast<Component*>(&col), "sharedMaterial",
              "TorqGrassPhysics", ctx);
    EXPECT_EQ(col.sharedMaterial(), grass);
    // An unknown name is reported by an exception. The instance name checked next shows that the
    // grass material set before is still in place.
    EXPECT_THROW(readField(*TypeRegistry::instance().find("BoxCollider"), static_cast<Component*>(&col),
                           "sharedMaterial", "Nope", ctx),
                 FieldError);
    EXPECT_EQ(col.material()->name, "TorqGrassPhysics (Instance)");
    EXPECT_EQ(col.material(), col.material());  // one instance, not a new copy per read
    EXPECT_EQ(grass->name, "TorqGrassPhysics");  // the shared one is untouched
    auto& bare = w.createObject("Bare").AddComponent<SphereCollider>();
    // A collider that was given no material still gets its own copy, made from the default one.
    EXPECT_EQ(bare.material()->name, "Default (Instance)");
}

}  // namespace

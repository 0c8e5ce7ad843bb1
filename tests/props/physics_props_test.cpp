// Physics props, triggers and activators on hand-made worlds.
#include "platform/anim/animation.h"
#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render_components.h"
#include "platform/scene/templates.h"
#include "props/Activate_Obj.h"
#include "props/CarRayControl.h"
#include "props/EnableBarrierAnim.h"
#include "props/MeshCombiner.h"
#include "props/Suspension_bridge.h"
#include "props/boost_effect.h"
#include "props/checkpoint.h"
#include "props/environment_activator.h"
#include "props/moveVehicleFWD.h"
#include "props/reset_rigid_positions.h"
#include "props/rigid_fall.h"
#include "vehicle/TorqCarControllerV2.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// These tests put physics props and triggers through small worlds built by hand, with helpers for
// frozen blocks, wheels and falling boxes. Some let the simulation produce the contact, which
// checks the whole path from collision to reaction. Others call onTriggerEnter or onCollisionEnter
// themselves, so that positions don't matter and each event comes at a known moment. Objects are
// wired up before frames run, because several components gather their parts or register themselves
// during the first frame. Tests that go through several cases build a new world for each, so
// nothing carries over.
struct PhysicsProps : ::testing::Test {
    World w;
    void frames(int n) { runHeadlessFrames(w, n); }
    GameObject& tagged(const std::string& name, const std::string& tag, Transform* parent = nullptr) {
        auto& o = w.createObject(name, parent);
        o.setTag(tag);
        return o;
    }
    // A frozen block at home on a pillar, with nothing under it.
    rigid_fall& fallingBlock(const std::string& name, Vector3 home) {
        auto& go = w.createObject(name);
        go.transform().setPosition(home);
        go.AddComponent<BoxCollider>().setSize({4, 1, 4});
        auto& rb = go.AddComponent<Rigidbody>();
        rb.mass = 50;
        // Gravity is off and every axis frozen, so the block hangs in the air even under load
        // until it is released.
        rb.useGravity = false;
        rb.constraints = FreezeAll;
        auto& f = go.AddComponent<rigid_fall>();
        // The home position is stored in the component as well as the transform; it is where a
        // reset puts the block back.
        f.x = home.x;
        f.y = home.y;
        f.z = home.z;
        return f;
    }
    WheelCollider& wheel(GameObject& car, float x) {
        auto& go = w.createObject("Wheel", &car.transform());
        go.transform().setLocalPosition({x, 0, 0});
        auto& wc = go.AddComponent<WheelCollider>();
        // Radius and suspension together reach 0.6 below the mount, so a wheel can touch the
        // ground well before a low hull does.
        wc.radius = 0.3f;
        wc.suspensionDistance = 0.3f;
        return wc;
    }
    Rigidbody& dropBox(const std::string& name, const std::string& tag, Vector3 at) {
        auto& go = tagged(name, tag);
        go.transform().setPosition(at);
        go.AddComponent<BoxCollider>();
        auto& rb = go.AddComponent<Rigidbody>();
        rb.mass = 1000;
        return rb;
    }
};

TEST_F(PhysicsProps, FallingBlocksDropOnlyUnderThePlayerAndGoBackHome) {
    rigid_fall& other = fallingBlock("OtherBlock", {0, 5, 0});
    rigid_fall& mine = fallingBlock("PlayerBlock", {10, 5, 0});
    // The crate and the car have the same mass, collider and drop height. Their tags alone decide
    // which block lets go.
    dropBox("Crate", "Untagged", {0, 6.2f, 0});
    dropBox("Car", "Player", {10, 6.2f, 0});
    frames(90);
    EXPECT_FALSE(other.released());
    EXPECT_NEAR(other.transform().position().y, 5.f, 1e-3f);  // held, with the crate on it
    EXPECT_TRUE(mine.released());
    EXPECT_LT(mine.transform().position().y, 0.f);

    auto& resetter = w.createObject("Reset").AddComponent<reset_rigid_positions>();
    // The list holds a null entry, which must be skipped, and a block that never fell, which must
    // come to no harm.
    resetter.fall_objs = {&other.gameObject(), nullptr, &mine.gameObject()};
    // The resetter registers itself as the shared instance once a frame has run.
    frames(1);
    EXPECT_EQ(reset_rigid_positions::instance.get(), &resetter);
    resetter.reset_position();
    // The reset takes effect within the call: no frame runs between it and this check.
    EXPECT_EQ(mine.transform().position(), Vector3(10, 5, 0));
    auto* rb = mine.gameObject().GetComponent<Rigidbody>();
    // Position alone is not enough. Without the constraints back and gravity off, the block would
    // drop again at once, which the half second below would reveal.
    EXPECT_EQ(rb->constraints, FreezeAll);
    EXPECT_FALSE(rb->useGravity);
    frames(30);
    EXPECT_NEAR(mine.transform().position().y, 5.f, 1e-3f);
    // A resetter with no list of its own (a level's) puts back every block.
    mine.fall_obj();
    frames(30);
    auto& all = w.createObject("ResetAll").AddComponent<reset_rigid_positions>();
    // Called before this resetter has had a frame, so the search for blocks can't depend on its
    // start-up.
    all.reset_position();
    EXPECT_EQ(mine.transform().position(), Vector3(10, 5, 0));
    EXPECT_FALSE(mine.released());
}

TEST_F(PhysicsProps, AFallingBlockDropsUnderThePlayersWheelsToo) {
    // A car rests on its wheels: their ground contact is no collision, yet it stands on the block.
    rigid_fall& block = fallingBlock("Block", {0, 5, 0});
    auto& car = tagged("WheelCar", "Player");
    car.transform().setPosition({0, 6.2f, 0});
    auto& rb = car.AddComponent<Rigidbody>();
    rb.mass = 500;
    // With two wheels on a single axle the car would tip over; frozen rotation keeps it upright.
    rb.constraints = FreezeRotation;
    // The hull reaches 0.1 below the car's centre and the wheels 0.6. From y = 6.2 the wheels meet
    // the block's top at 5.5 first, after a fall of about 0.1.
    car.AddComponent<BoxCollider>().setSize({1, 0.2f, 1});
    for (float x : {-0.8f, 0.8f}) wheel(car, x);
    frames(60);
    EXPECT_TRUE(block.released());
    EXPECT_LT(block.transform().position().y, 4.f);
}

TEST_F(PhysicsProps, TheBridgeLoosensItsInnerPlanksOnceForThePlayerCollider) {
    struct Case {
        int bodies;
        std::vector<bool> freed;
    };
    // The root's own body counts as a part. Freed are the indexes from 2 to bodies - 2: 2, 3 and 4
    // of six, only 2 of four, and none of three, where the range is empty.
    for (const Case& c : {Case{6, {false, false, true, true, true, false}}, Case{3, {false, false, false}},
                          Case{4, {false, false, true, false}}}) {
        SCOPED_TRACE(c.bodies);
        World world;
        auto& root = world.createObject("Bridge");
        root.AddComponent<BoxCollider>().setIsTrigger(true);
        root.AddComponent<Rigidbody>().isKinematic = true;
        auto& bridge = root.AddComponent<Suspension_bridge>();
        for (int i = 1; i < c.bodies; ++i) {
            auto& plank = world.createObject("Part" + std::to_string(i), &root.transform());
            plank.AddComponent<BoxCollider>();
            plank.AddComponent<Rigidbody>().isKinematic = true;
        }
        // The bridge fills its part list in this frame, so the planks have to exist before it.
        runHeadlessFrames(world, 1);
        ASSERT_EQ(bridge.part.size(), static_cast<size_t>(c.bodies));
        auto& body = world.createObject("CarBody");
        body.setTag("Player");
        bridge.onTriggerEnter(body.AddComponent<BoxCollider>());
        EXPECT_FALSE(bridge.isTrigger);  // the car body is not the collider that counts
        auto& collider = world.createObject("CarCollider");
        collider.setTag("PlayerCollider");
        auto& box = collider.AddComponent<BoxCollider>();
        bridge.onTriggerEnter(box);
        // isTrigger is the latch: it is set by the first collider that counts and makes later
        // entries do nothing.
        EXPECT_TRUE(bridge.isTrigger);
        for (int i = 0; i < c.bodies; ++i) EXPECT_EQ(!bridge.part[i]->isKinematic, c.freed[i]) << "part " << i;
        // Planks put back by hand stay put when a second car arrives.
        for (auto& p : bridge.part) p->isKinematic = true;
        bridge.onTriggerEnter(box);
        for (auto& p : bridge.part) EXPECT_TRUE(p->isKinematic);
    }
}

TEST_F(PhysicsProps, APushingVehicleWaitsForItsTriggerThenStopsDeadAtTheWorldBounds) {
    // Unturned it pushes along the world's -x; turned with the road it stands by, along its own -x.
    struct Case {
        float yaw;
        Vector3 along;
    };
    // A yaw turns the world's -x into (-cos, 0, sin) of the angle: 90 gives (0, 0, 1), and -135
    // gives (0.7071, 0, -0.7071).
    for (const Case& c : {Case{0, {-1, 0, 0}}, Case{90, {0, 0, 1}}, Case{-135, {0.7071f, 0, -0.7071f}}}) {
        SCOPED_TRACE(c.yaw);
        World world;
        World::Scope scope(world);
        auto& van = world.createObject("Van");
        van.transform().setPosition({0, 0.5f, 0});
        van.transform().setRotation(quat::Euler(0, c.yaw, 0));
        van.AddComponent<BoxCollider>().setSize({2, 1, 1});
        auto& rb = van.AddComponent<Rigidbody>();
        rb.mass = 900;
        // Without gravity the van needs no road and keeps its height of 0.5, so any drift measured
        // later comes from the push.
        rb.useGravity = false;
        auto& push = van.AddComponent<moveVehicleFWD>();
        // Switched off before the first frame, so the van stands still until the gate enables the
        // component.
        push.setEnabled(false);
        auto& sign = world.createObject("FellOff");
        sign.SetActive(false);
        push.enable_obj = &sign;
        auto& bounds = world.createObject("Bounds");
        bounds.setTag("WorldBounds");
        bounds.transform().setPosition(c.along * 30.f + Vector3(0, 0.5f, 0));
        // Turned with the van, the volume meets it squarely. Its near face is 29 m out and the van
        // reaches 1 m ahead of its centre, so contact comes with the centre at about 28 m.
        bounds.transform().setRotation(quat::Euler(0, c.yaw, 0));
        auto& vol = bounds.AddComponent<BoxCollider>();
        vol.setSize({2, 10, 10});
        vol.setIsTrigger(true);
        // Released by anything entering the trigger: here a ball rolling in, behind the van.
        const Vector3 behind = -c.along * 8.f + Vector3(0, 0.5f, 0);
        auto& gate = world.createObject("Gate");
        gate.transform().setPosition(behind);
        gate.AddComponent<BoxCollider>().setIsTrigger(true);
        auto& act = gate.AddComponent<Activate_Obj>();
        // With isEnable set, the gate switches on the push of obj instead of hiding obj. disObj is
        // deactivated by the same entry.
        act.isEnable = true;
        act.obj = &van;
        auto& barrier = world.createObject("Barrier");
        act.disObj = &barrier;

        // A full second of waiting shows that the van doesn't creep before its release.
        runHeadlessFrames(world, 60);
        EXPECT_NEAR(glm::length(van.transform().position() - Vector3(0, 0.5f, 0)), 0.f, 1e-3f);
        auto& ballGo = world.createObject("Ball");
        // The ball is created inside the gate, so two frames are enough for the physics to report
        // the entry.
        ballGo.transform().setPosition(behind);
        ballGo.AddComponent<SphereCollider>();
        ballGo.AddComponent<Rigidbody>().useGravity = false;
        runHeadlessFrames(world, 2);
        EXPECT_TRUE(push.enabled());
        EXPECT_FALSE(barrier.activeSelf());
        runHeadlessFrames(world, 240);
        EXPECT_TRUE(push.stopped());
        EXPECT_FALSE(push.enabled());
        EXPECT_TRUE(sign.activeSelf());
        EXPECT_EQ(rb.constraints, FreezeAll);
        const Vector3 at = van.transform().position();
        // The dot product is the distance travelled along the expected direction; a push along the
        // wrong axis would give too little.
        EXPECT_GT(glm::dot(at, c.along), 25.f);
        // Taking away the forward part and the starting height leaves the sideways drift, which
        // has to stay under 5 cm.
        EXPECT_LT(glm::length(at - c.along * glm::dot(at, c.along) - Vector3(0, 0.5f, 0)), 0.05f) << "straight along it";
        runHeadlessFrames(world, 60);
        EXPECT_NEAR(glm::length(van.transform().position() - at), 0.f, 1e-3f);  // dead still from then on
    }
}

TEST_F(PhysicsProps, AnActivatorWithoutReleaseHidesItsObject) {
    auto& act = w.createObject("Gate").AddComponent<Activate_Obj>();
    auto& wall = w.createObject("Wall");
    // isEnable keeps its default and disObj stays unset, so entering the trigger just deactivates
    // obj.
    act.obj = &wall;
    act.onTriggerEnter(w.createObject("Rock").AddComponent<SphereCollider>());
    EXPECT_FALSE(wall.activeSelf());
}

TEST_F(PhysicsProps, HitParticlesAtMostEveryHalfSecondAndNoneForTheFinish) {
    auto& spark = w.createObject("Spark");
    spark.AddComponent<ParticleSystem>();
    spark.SetActive(false);
    auto& prop = w.createObject("Post").AddComponent<CarRayControl>();
    prop.hitParticleTemplate = &spark;
    auto& car = w.createObject("Car");
    auto& carBox = car.AddComponent<BoxCollider>();
    // Both colliders are plain boxes; the object's name is what tells the finish from the car.
    auto& finishGo = w.createObject("LevelFinishWall");
    auto& finishBox = finishGo.AddComponent<BoxCollider>();
    auto hit = [&](Collider& who, int contacts) {
        Collision c;
        c.collider = &who;
        c.gameObject = &who.gameObject();
        // Contact points lie one metre apart, and each contact should throw its own copy of the
        // template.
        for (int i = 0; i < contacts; ++i) c.contacts.push_back({Vector3(float(i), 1, 0), vec::up, nullptr, nullptr, 0});
        prop.onCollisionEnter(c);
    };
    auto copies = [&] {
        int n = 0;
        // Copies carry the template's name, so the template itself is left out by address.
        for (GameObject* go : w.objects())
            if (go->name() == "Spark" && go != &spark) ++n;
        return n;
    };
    // The gate opens strictly after half a second: 30 frames give 0.5 s, which is still too early,
    // and the 31st gets past it.
    frames(30);   // 0.5 s: not yet past the gate
    hit(carBox, 2);
    EXPECT_EQ(copies(), 0);
    frames(1);
    hit(carBox, 2);
    EXPECT_EQ(copies(), 2);
    EXPECT_FLOAT_EQ(prop.lastHitSoundTime, Time::timeSinceLevelLoad());
    // Twenty frames are a third of a second since the hit that threw particles.
    frames(20);
    hit(carBox, 3);
    EXPECT_EQ(copies(), 2);  // inside the half second
    frames(40);
    hit(finishBox, 3);
    EXPECT_EQ(copies(), 2);  // the finish throws nothing, yet restarts the gate
    // This hit comes 80 frames after the last particles but 20 after the finish. It is refused
    // only because the finish restarted the gate. The two copies are 1.33 s old here and still
    // count.
    frames(20);
    hit(carBox, 1);
    EXPECT_EQ(copies(), 2);
    // By now the copies are 200 frames old, about 3.3 s, well past their two seconds.
    frames(120);  // the copies live two seconds
    EXPECT_EQ(copies(), 0);
}

TEST_F(PhysicsProps, CheckpointsCountTheColliderAndActivatorsTheCarBody) {
    auto& car = tagged("Car", "Player");
    auto& bodyCollider = car.AddComponent<BoxCollider>();
    // The shell is a child of the car, so a checkpoint touched by it has to find the controller
    // further up the hierarchy.
    auto& shell = tagged("Shell", "PlayerCollider", &car.transform());
    auto& shellCollider = shell.AddComponent<BoxCollider>();
    // A controller without wheels or gears: it switches itself off, which is all this needs.
    log::setPrint(false);
    auto& ctl = car.AddComponent<TorqCarControllerV2>();
    log::setPrint(true);
    auto& cp = w.createObject("Checkpoint1").AddComponent<checkpoint>();
    auto& point = w.createObject("Point1");
    cp.near_Checkpoint = &point;
    auto& scenery = w.createObject("Ahead");
    scenery.SetActive(false);
    auto& act = w.createObject("Activator").AddComponent<environment_activator>();
    act.upcoming_objects = &scenery;

    // The two props listen for opposite tags. Each gets the wrong collider first, to show that it
    // ignores it, and then the right one.
    cp.onTriggerEnter(bodyCollider);
    EXPECT_FALSE(ctl.spawn_point);
    act.onTriggerEnter(shellCollider);
    EXPECT_FALSE(scenery.activeSelf());
    cp.onTriggerEnter(shellCollider);
    EXPECT_EQ(ctl.spawn_point.get(), &point);
    act.onTriggerEnter(bodyCollider);
    EXPECT_TRUE(scenery.activeSelf());
    // An older checkpoint passed again takes the respawn point back.
    auto& cp2 = w.createObject("Checkpoint2").AddComponent<checkpoint>();
    auto& point2 = w.createObject("Point2");
    cp2.near_Checkpoint = &point2;
    // The respawn point follows the latest checkpoint touched, with no regard to their order along
    // the road: cp2 takes it, then cp takes it back.
    cp2.onTriggerEnter(shellCollider);
    cp.onTriggerEnter(shellCollider);
    EXPECT_EQ(ctl.spawn_point.get(), &point);
}

TEST_F(PhysicsProps, TheBarrierAnimationWaitsForItsSwitchesAndBoostFlamesFollowTheButton) {
    auto& barrier = w.createObject("Barrier");
    auto& anim = barrier.AddComponent<Animation>();
    anim.clip = AnimationClip::fromJson({{"name", "open"},
                                         {"wrapMode", "ClampForever"},
                                         {"curves", {{{"property", "localPosition.y"}, {"keys", {{0, 0}, {1, 3}}}}}}});
    // The disabled Animation must not play by itself; without this line the barrier could already
    // be moving before the switch is used.
    anim.setEnabled(false);
    auto& sw = w.createObject("button2").AddComponent<EnableBarrierAnim>();
    sw.barrier_animator_obj = &barrier;
    frames(30);
    EXPECT_EQ(barrier.transform().position().y, 0.f);
    sw.Enable_Anim();
    // The clip rises to 3 in one second and these frames last 1.5 s. ClampForever holds the final
    // key, so the height stays at 3 after the end.
    frames(90);
    EXPECT_NEAR(barrier.transform().position().y, 3.f, 1e-3f);

    auto& flame = w.createObject("Flame");
    flame.SetActive(false);
    auto& fx = w.createObject("CarFx").AddComponent<boost_effect>();
    fx.boost_enable(true);  // no particles set: nothing happens
    // The same call now has a target, and the flame's active state follows the flag in both
    // directions.
    fx.boost_particles = &flame;
    fx.boost_enable(true);
    EXPECT_TRUE(flame.activeSelf());
    fx.boost_enable(false);
    EXPECT_FALSE(flame.activeSelf());
}

TEST_F(PhysicsProps, MeshCombinerBatchesTheSceneryUnderIt) {
    auto& root = w.createObject("Scenery");
    for (int i = 0; i < 3; ++i) {
        auto& tree = w.createObject("Tree", &root.transform());
        tree.AddComponent<MeshFilter>().setPrimitive("box");
        tree.AddComponent<MeshRenderer>();
    }
    // Added after the trees, so they are already under the root when the combiner gathers
    // renderers in the first frame.
    root.AddComponent<MeshCombiner>();
    frames(1);
    // A staticBatch of 0 or more means that the renderer was given a batch; a negative value marks
    // one left on its own.
    for (auto* r : root.GetComponentsInChildren<MeshRenderer>()) EXPECT_GE(r->staticBatch(), 0);
}

}  // namespace
}  // namespace zel

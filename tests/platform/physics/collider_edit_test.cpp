// A still collider edited by any of the ways a game changes one (its setters, a scene file's
// field, a template's copy, an animation, its material, its object's layer or a parent's scale)
// is simulated with the edit from the next step on: the physics world compares shapes only after
// such an edit, so each way must be heard.
#include "platform/anim/animation.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../anim/anim_test_util.h"

using namespace zel;
using nlohmann::json;

namespace {

struct Scene {
    World world;
    GameObject& holder = world.createObject("Holder");
    GameObject& ground = world.createObject("Ground", &holder.transform());
    BoxCollider& box = ground.AddComponent<BoxCollider>();
    PhysicsWorld& phys = world.service<PhysicsWorld>();

    // The height of the ground's top under a ray straight down (-100: no ground).
    float top(int mask = ~0) {
        RaycastHit hit;
        if (!phys.raycast({3, 10, 2}, {0, -1, 0}, 30, mask, QueryTriggerInteraction::Ignore, nullptr, &hit)) return -100.f;
        return hit.point.y;
    }
};

TEST(ColliderEdit, EveryWayOfEditingAStillColliderReachesThePhysics) {
    setAssetsDir(ZEL_SOURCE_ASSETS);
    struct Case {
        const char* how;
        std::function<void(Scene&)> edit;
        float top;  // the ground's top after the edit
        int mask = ~0;
    } cases[] = {
        {"size set", [](Scene& s) { s.box.setSize({20, 3, 20}); }, 1.5f},
        {"center set", [](Scene& s) { s.box.setCenter({0, 1, 0}); }, 1.5f},
        {"made a trigger", [](Scene& s) { s.box.setIsTrigger(true); }, -100.f},
        {"a scene file's field",
         [](Scene& s) { test::setFields(s.box, {{"size", {20, 3, 20}}, {"center", {0, 0.5, 0}}}); }, 2.f},
        {"a template's copy",
         [](Scene& s) {
             BoxCollider model;
             model.setSize({20, 3, 20});
             const TypeInfo& type = *TypeRegistry::instance().of(s.box);
             for (const FieldInfo* f : type.fields())
                 f->copy(static_cast<const Component*>(&model), static_cast<Component*>(&s.box), [](Object* o) { return o; });
         },
         1.5f},
        {"an animation",
         [](Scene& s) {
             auto& anim = s.ground.AddComponent<Animation>();
             test::setFields(anim, {{"clip", json::parse(R"({"name": "grow", "length": 1, "curves": [
                 {"component": "BoxCollider", "property": "size.y", "keys": [[0, 3], [1, 3]]}]})")}});
             anim.Play();
             test::frame(s.world, 0.25f);
         },
         1.5f},
        {"another layer", [](Scene& s) { s.ground.setLayer(3); }, -100.f, ~(1 << 3)},
        {"a parent scaled", [](Scene& s) { s.holder.transform().setLocalScale({1, 3, 1}); }, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Scene s;
        s.box.setSize({20, 1, 20});
        for (int i = 0; i < 3; ++i) s.phys.step(0.02f);
        ASSERT_FLOAT_EQ(s.top(c.mask), 0.5f);
        c.edit(s);
        s.phys.step(0.02f);
        EXPECT_FLOAT_EQ(s.top(c.mask), c.top);
        // A crate dropped on it rests on the edited ground.
        if (c.top > -100.f) {
            auto& crate = s.world.createObject("Crate");
            crate.transform().setPosition({3, c.top + 2.f, 2});
            crate.AddComponent<BoxCollider>();
            crate.AddComponent<Rigidbody>();
            for (int i = 0; i < 150; ++i) s.phys.step(0.02f);
            EXPECT_NEAR(crate.transform().position().y, c.top + 0.5f, 0.03f);
        }
    }
}

// A ball rolling on the ground and scaled on the way rolls on at its new size; one whose parent
// is scaled too.
TEST(ColliderEdit, AMovingBallScaledRollsOnAtItsNewSize) {
    setAssetsDir(ZEL_SOURCE_ASSETS);
    struct Case {
        const char* how;
        bool viaParent;
    } cases[] = {{"its own scale", false}, {"its parent's scale", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        World world;
        auto& ground = world.createObject("Ground");
        ground.transform().setPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().setSize({200, 1, 200});
        auto& holder = world.createObject("Holder");
        auto& ball = world.createObject("Ball", &holder.transform());
        ball.transform().setPosition({0, 0.5f, 0});
        ball.AddComponent<SphereCollider>();
        auto& rb = ball.AddComponent<Rigidbody>();
        auto& phys = world.service<PhysicsWorld>();
        for (int i = 0; i < 20; ++i) phys.step(0.02f);
        rb.setVelocity({3, 0, 0});
        for (int i = 0; i < 10; ++i) phys.step(0.02f);
        ASSERT_NEAR(ball.transform().position().y, 0.5f, 0.02f);
        (c.viaParent ? holder : ball).transform().setLocalScale(Vector3(2.f));
        for (int i = 0; i < 60; ++i) phys.step(0.02f);
        EXPECT_NEAR(ball.transform().position().y, 1.f, 0.03f);
    }
}

// A mesh ground given new triangles, and a material assigned or copied for the collider itself:
// the new triangles are the ones hit; a material's friction is the one contacts use.
TEST(ColliderEdit, NewTrianglesAndMaterialsOfAStillGroundAreUsed) {
    setAssetsDir(ZEL_SOURCE_ASSETS);
    World world;
    auto& g = world.createObject("Road");
    auto& m = g.AddComponent<MeshCollider>();
    m.setVertices({{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}, {10, 0, 10}});
    m.setTriangles({0, 2, 1, 1, 2, 3});
    auto& phys = world.service<PhysicsWorld>();
    auto groundAt = [&] {
        RaycastHit hit;
        if (!phys.raycast({3, 5, 2}, {0, -1, 0}, 20, ~0, QueryTriggerInteraction::Ignore, nullptr, &hit)) return -100.f;
        return hit.point.y;
    };
    for (int i = 0; i < 3; ++i) phys.step(0.02f);
    ASSERT_FLOAT_EQ(groundAt(), 0.f);
    m.setVertices({{-10, 1, -10}, {10, 1, -10}, {-10, 1, 10}, {10, 1, 10}});
    phys.step(0.02f);
    EXPECT_FLOAT_EQ(groundAt(), 1.f);

    // A crate pushed along it slides far on ice and stops soon on a grippy copy of its own.
    struct Case {
        const char* how;
        std::function<void(MeshCollider&)> give;
        bool slides;
    } cases[] = {
        {"slippery material assigned",
         [](MeshCollider& c) {
             auto ice = std::make_shared<PhysicMaterial>();
             ice->dynamicFriction = ice->staticFriction = 0;
             ice->frictionCombine = PhysicMaterialCombine::Minimum;
             c.setMaterial(ice);
         },
         true},
        {"own copy made grippy",
         [](MeshCollider& c) {
             c.material()->dynamicFriction = c.material()->staticFriction = 1;
             c.material()->frictionCombine = PhysicMaterialCombine::Maximum;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.give(m);
        auto& crate = world.createObject("Crate");
        crate.transform().setPosition({0, 1.5f, -5});
        crate.AddComponent<BoxCollider>();
        auto& rb = crate.AddComponent<Rigidbody>();
        for (int i = 0; i < 50; ++i) phys.step(0.02f);
        rb.setVelocity({0, 0, 4});
        for (int i = 0; i < 50; ++i) phys.step(0.02f);
        const float travelled = crate.transform().position().z + 5.f;
        if (c.slides) EXPECT_GT(travelled, 3.5f);
        else EXPECT_LT(travelled, 2.f);
        world.destroy(crate);
        phys.step(0.02f);
    }
}

}  // namespace

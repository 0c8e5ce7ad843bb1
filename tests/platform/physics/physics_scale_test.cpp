// A physics world holding thousands of bodies: built at once (they enter Bullet's tree spread
// out), and taken down in any order, each collider, rigid body and riding trigger found at its
// place rather than searched for, with every owed exit delivered once.
#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace zel;

namespace {

struct ExitCount : Component {
    static inline std::map<std::string, int>* exits = nullptr;
    void onCollisionExit(const Collision& c) override { ++(*exits)[gameObject().name() + "/" + c.collider->gameObject().name()]; }
};

TEST(PhysicsScale, ThousandsOfBodiesBuiltAtOnceAndTakenDownInAnyOrder) {
    World w;
    World::Scope scope(w);
    std::map<std::string, int> exits;
    ExitCount::exits = &exits;
    // 3000 posts in a row, and beside them 300 balls (each with a trigger riding on it) resting on
    // one floor, 20 by 15.
    auto& floor = w.createObject("Floor");
    floor.transform().setPosition({15, -0.5f, 12});
    floor.AddComponent<BoxCollider>().setSize({34, 1, 26});
    floor.AddComponent<ExitCount>();
    std::vector<GameObject*> posts, balls;
    for (int i = 0; i < 3000; ++i) {
        auto& post = w.createObject("Post" + std::to_string(i));
        post.transform().setPosition({2.f * static_cast<float>(i), 0.5f, -20});
        post.AddComponent<BoxCollider>();
        posts.push_back(&post);
    }
    for (int i = 0; i < 300; ++i) {
        auto& ball = w.createObject("Ball" + std::to_string(i));
        ball.transform().setPosition({1.5f * static_cast<float>(i % 20), 0.5f, 1.5f * static_cast<float>(i / 20)});
        ball.AddComponent<SphereCollider>();
        ball.AddComponent<Rigidbody>();
        ball.AddComponent<ExitCount>();
        auto& zone = w.createObject("Zone", &ball.transform());
        auto& box = zone.AddComponent<BoxCollider>();
        box.setIsTrigger(true);
        balls.push_back(&ball);
    }
    PhysicsWorld& physics = w.service<PhysicsWorld>();
    runHeadlessFrames(w, 30);  // the balls settle on the floor
    ASSERT_EQ(physics.bodyCount(), 1u + 3000u + 300u * 2u);
    RaycastHit hit;
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(Physics::Raycast({2.f * static_cast<float>(i), 5, -20}, {0, -1, 0}, hit, 10.f)) << i;
        ASSERT_EQ(&hit.collider->gameObject(), posts[static_cast<size_t>(i)]) << i;
    }

    // Every other post, from the last; every other ball, from the first; then the floor.
    for (int i = 2999; i >= 0; i -= 2) w.destroy(*posts[static_cast<size_t>(i)]);
    for (int i = 0; i < 300; i += 2) w.destroy(*balls[static_cast<size_t>(i)]);
    exits.clear();
    runHeadlessFrames(w, 1);
    EXPECT_EQ(physics.bodyCount(), 1u + 1500u + 150u * 2u);
    // The floor was owed one exit by each ball that went (the ball the higher id of the pair).
    EXPECT_EQ(exits.size(), 150u);
    for (int i = 0; i < 300; i += 2) EXPECT_EQ(exits["Floor/Ball" + std::to_string(i)], 1) << i;
    for (int i = 0; i < 3000; ++i) {
        const bool stands = i % 2 == 0;
        const bool found = Physics::Raycast({2.f * static_cast<float>(i), 5, -20}, {0, -1, 0}, hit, 10.f);
        EXPECT_EQ(found && &hit.collider->gameObject() == posts[static_cast<size_t>(i)], stands) << i;
    }
    exits.clear();
    w.destroy(floor);
    runHeadlessFrames(w, 1);
    // Each ball left standing was owed exactly one exit by the floor (the lower id of the pair).
    EXPECT_EQ(exits.size(), 150u);
    for (int i = 1; i < 300; i += 2) EXPECT_EQ(exits["Ball" + std::to_string(i) + "/Floor"], 1) << i;
    runHeadlessFrames(w, 60);  // and they fall, with nothing left to stand on
    EXPECT_LT(balls[1]->transform().position().y, -1.f);
    ExitCount::exits = nullptr;
}

}  // namespace

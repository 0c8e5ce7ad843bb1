// More resting contacts than the collision pools are sized for: the overflow must still collide.
#include "platform/core/world.h"
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zel;

TEST(ContactPools, BodiesBeyondThePoolSizeStillRestOnTheGround) {
    // 28 x 28 crates apart from each other, each with its own manifold against the ground: well
    // past the pools' 128 manifolds and pair algorithms.
    constexpr int kSide = 28;
    World w;
    auto& g = w.createObject("Ground");
    g.transform().setPosition({0, -0.5f, 0});
    g.AddComponent<BoxCollider>().setSize({90, 1, 90});
    std::vector<GameObject*> crates;
    for (int i = 0; i < kSide * kSide; ++i) {
        auto& o = w.createObject("Crate");
        o.transform().setPosition({(i % kSide - kSide / 2) * 3.f, 1.5f, (i / kSide - kSide / 2) * 3.f});
        o.AddComponent<BoxCollider>();
        o.AddComponent<Rigidbody>();
        crates.push_back(&o);
    }
    auto& physics = w.service<PhysicsWorld>();
    for (int s = 0; s < 100; ++s) physics.step(0.02f);
    int resting = 0;
    for (GameObject* o : crates) resting += std::abs(o->transform().position().y - 0.5f) < 0.03f ? 1 : 0;
    EXPECT_EQ(resting, kSide * kSide);
}

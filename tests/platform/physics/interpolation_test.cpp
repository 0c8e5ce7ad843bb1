// The poses interpolated rigid bodies show between physics steps, driven through whole frames.
#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace zel;

namespace {

constexpr float kSpeed = 6.f;  // units per second along x

// Notes how far its transform is from the simulated pose in every physics step.
struct StepProbe : Component {
    Rigidbody* rb = nullptr;
    float worst = 0;
    void fixedUpdate() override { worst = std::max(worst, glm::length(transform().position() - rb->position())); }
};

struct Glider {
    World w;
    Rigidbody* rb = nullptr;
    GameObject* go = nullptr;

    explicit Glider(RigidbodyInterpolation mode) {
        go = &w.createObject("Glider");
        go->AddComponent<BoxCollider>();
        rb = &go->AddComponent<Rigidbody>();
        rb->useGravity = false;
        rb->drag = 0;
        rb->interpolation = mode;
        rb->setVelocity({kSpeed, 0, 0});
    }
    // The shown x after each of `n` frames of 1/60 s.
    std::vector<float> frames(int n) {
        std::vector<float> xs;
        for (int i = 0; i < n; ++i) {
            runFrame(w, 1.0 / 60.0, (w.time().frameCount + 1) / 60.0);
            xs.push_back(go->transform().position().x);
        }
        return xs;
    }
};

TEST(RigidbodyInterpolation, ShownPoseAdvancesEveryFrameByTheSameAmount) {
    // 60 frames against 50 steps a second: without interpolation one frame in six shows no
    // motion at all (a visible stutter for a camera that follows the body).
    Glider plain(RigidbodyInterpolation::None);
    auto raw = plain.frames(30);
    int still = 0;
    for (size_t i = 1; i < raw.size(); ++i) still += raw[i] == raw[i - 1] ? 1 : 0;
    EXPECT_GE(still, 4);

    Glider smooth(RigidbodyInterpolation::Interpolate);
    auto xs = smooth.frames(30);
    for (size_t i = 3; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], kSpeed / 60.f, 1e-3f) << "frame " << i;
    // One step behind the simulation at most.
    EXPECT_LE(raw.back() - xs.back(), kSpeed * 0.02f + 1e-4f);
    EXPECT_GE(raw.back() - xs.back(), 0.f);
}

TEST(RigidbodyInterpolation, ATurningBodyTurnsEvenlyEveryFrame) {
    // A body turning (and so with float-rounded rotations) keeps being shown in between.
    Glider g(RigidbodyInterpolation::Interpolate);
    g.rb->angularDrag = 0;
    g.rb->setAngularVelocity({0, 1.5f, 0});
    std::vector<float> yaw;
    for (int i = 0; i < 60; ++i) {
        runFrame(g.w, 1.0 / 60.0, (g.w.time().frameCount + 1) / 60.0);
        yaw.push_back(g.go->transform().eulerAngles().y);
    }
    for (size_t i = 4; i < yaw.size(); ++i)
        EXPECT_NEAR(mathf::DeltaAngle(yaw[i - 1], yaw[i]), 1.5f * mathf::Rad2Deg / 60.f, 0.02f) << "frame " << i;
}

TEST(RigidbodyInterpolation, SimulationIsTheSameWithOrWithout) {
    Glider plain(RigidbodyInterpolation::None), smooth(RigidbodyInterpolation::Interpolate);
    plain.rb->useGravity = smooth.rb->useGravity = true;
    plain.frames(47);
    smooth.frames(47);
    EXPECT_NEAR(glm::length(plain.rb->position() - smooth.rb->position()), 0.f, 1e-5f);
    EXPECT_NEAR(glm::length(plain.rb->velocity() - smooth.rb->velocity()), 0.f, 1e-5f);
}

TEST(RigidbodyInterpolation, PhysicsStepCodeSeesTheSimulatedPose) {
    Glider g(RigidbodyInterpolation::Interpolate);
    auto& probe = g.go->AddComponent<StepProbe>();
    probe.rb = g.rb;
    g.frames(20);
    EXPECT_EQ(probe.worst, 0.f);
}

TEST(RigidbodyInterpolation, ExtrapolationShowsAheadOfTheSimulation) {
    Glider g(RigidbodyInterpolation::Extrapolate);
    g.frames(7);
    const float ahead = static_cast<float>(g.w.time().fixedAccumulator) * kSpeed;
    EXPECT_NEAR(g.go->transform().position().x - g.rb->position().x, ahead, 1e-4f);
}

TEST(RigidbodyInterpolation, ATransformSetByTheGameWins) {
    Glider g(RigidbodyInterpolation::Interpolate);
    g.frames(5);
    g.go->transform().setPosition({100, 0, 0});
    auto xs = g.frames(4);
    for (float x : xs) {
        EXPECT_GE(x, 100.f);
        EXPECT_LT(x, 100.f + kSpeed * 5 / 60.f);
    }
}

}  // namespace

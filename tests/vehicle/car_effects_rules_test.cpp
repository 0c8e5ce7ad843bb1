// The rules of the car's sounds, lights, particles, lean, gauges and dents on hand-set values.
#include "vehicle/TorqCarEffects.h"

#include <gtest/gtest.h>

namespace zel::torq {
namespace {

TEST(CarEffectRules, EngineLoopsAtIdleAndFullThrottle) {
    struct Case {
        float pedal, rpm;
        float onVolume, offVolume;
    };
    const EngineSoundFigures f;
    for (Case c : {Case{0, 1000, 0.05f, 0.5f}, Case{1, 8000, 0.85f, 0.05f}, Case{0.3f, 4000, 0.3f, 0.5f}}) {
        SourceLevel on, off;
        for (int i = 0; i < 120; ++i) engineLoopsStep(c.pedal, c.rpm, 8000, true, f, 1.f / 60, on, off);
        EXPECT_NEAR(on.volume, c.onVolume, 1e-4f) << c.pedal;
        EXPECT_NEAR(off.volume, c.offVolume, 1e-4f) << c.pedal;
        const float pitch = 0.75f + 1.f * (c.rpm / 8000);
        EXPECT_NEAR(on.pitch, pitch, 1e-4f);
        EXPECT_NEAR(off.pitch, pitch, 1e-4f);
    }
    // The engine off: the pitch sinks to 0.
    SourceLevel on{0.5f, 1.2f}, off{0.5f, 1.2f};
    for (int i = 0; i < 120; ++i) engineLoopsStep(0, 0, 8000, false, f, 1.f / 60, on, off);
    EXPECT_NEAR(on.pitch, 0.f, 1e-4f);
    // One frame moves 50 × dt of the way (all of it from 1/50 s on).
    SourceLevel a, b;
    engineLoopsStep(1, 0, 8000, true, f, 0.01f, a, b);
    EXPECT_NEAR(a.volume, 0.85f * 0.5f, 1e-5f);
}

TEST(CarEffectRules, BrakeSquealOnlyWhileTheFrontWheelTurnsForwards) {
    EXPECT_FLOAT_EQ(brakeSquealVolume(false, 1, 100, 0.35f), 0.35f);
    EXPECT_FLOAT_EQ(brakeSquealVolume(false, 1, 25, 0.35f), 0.175f);
    EXPECT_FLOAT_EQ(brakeSquealVolume(false, 0.5f, 100, 0.35f), 0.175f);
    EXPECT_FLOAT_EQ(brakeSquealVolume(false, 1, -40, 0.35f), 0.f);
    EXPECT_FLOAT_EQ(brakeSquealVolume(true, 1, 100, 0.35f), 0.f);  // reversing on the brake pedal
}

TEST(CarEffectRules, TyreSquealAndItsFade) {
    EXPECT_FLOAT_EQ(skidVolumeStep(0, {0.5f, 0, 0, 0}, 5, 0.02f), 0.5f);
    EXPECT_FLOAT_EQ(skidVolumeStep(0, {0, 1, 0, 0}, 5, 0.02f), 0.1f);   // the rear sideways slip counts a tenth
    EXPECT_FLOAT_EQ(skidVolumeStep(0, {0, 0, 0, 0.8f}, 5, 0.02f), 0.4f);  // the rear forward slip half
    EXPECT_FLOAT_EQ(skidVolumeStep(0, {2, 0, 0, 0}, 5, 0.02f), 1.f);
    EXPECT_FLOAT_EQ(skidVolumeStep(0.5f, {0.5f, 0, 0, 0}, 0.5f, 0.1f), 0.35f);  // too slow to squeal: fades
    EXPECT_FLOAT_EQ(skidVolumeStep(0.5f, {0.2f, 0.2f, 0.6f, 0.6f}, 5, 0.1f), 0.35f);  // gripping again
    EXPECT_FLOAT_EQ(skidVolumeStep(0.1f, {}, 5, 0.1f), 0.f);
}

TEST(CarEffectRules, SmokeWhileSlippingAndExhaustBelowTwenty) {
    EXPECT_FALSE(slipEmission(true, 0.25f, 0.5f, 50));
    EXPECT_TRUE(slipEmission(false, 0.3f, 0, 2));
    EXPECT_FALSE(slipEmission(false, 0.3f, 0, 1));  // switched on only on the move
    EXPECT_TRUE(slipEmission(true, 0, -0.6f, 0));   // once on, it stays on while slipping
    EXPECT_EQ(exhaustRate(true, 19.9f, 0.5f), 15.f);
    EXPECT_EQ(exhaustRate(true, 0, 0.05f), 4.f);
    EXPECT_LT(exhaustRate(true, 20, 1), 0.f);
    EXPECT_LT(exhaustRate(false, 0, 1), 0.f);
}

TEST(CarEffectRules, BrakeAndReverseLamps) {
    const float dt = 1.f / 60;
    // The level eases towards the foot brake, then towards the handbrake: with the foot brake
    // alone the two pulls settle about half way, with both it reaches full.
    float bli = 0, both = 0;
    for (int i = 0; i < 120; ++i) {
        bli = brakeLightLevel(bli, 1, 0, dt);
        both = brakeLightLevel(both, 1, 1, dt);
    }
    const float k = 5 * dt;
    EXPECT_NEAR(bli, (1 - k) * k / (1 - (1 - k) * (1 - k)), 1e-4f);
    EXPECT_GT(both, 0.99f);
    // Reversing on the brake pedal: both lamps show the brake-light level.
    LampLevels r = lampLevels({0, 0}, 0.8f, true, 0, dt);
    EXPECT_FLOAT_EQ(r.brake, 0.8f);
    EXPECT_FLOAT_EQ(r.reverse, 0.8f);
    // Driving forwards: the reverse lamp dims away, the brake lamp follows the level.
    LampLevels f = lampLevels({0, 0.8f}, 0.6f, false, 0, dt);
    EXPECT_FLOAT_EQ(f.brake, 0.6f);
    EXPECT_NEAR(f.reverse, 0.8f * (1 - 5 * dt), 1e-6f);
    // The handbrake dims the brake lamp.
    EXPECT_NEAR(lampLevels({1, 0}, 1, false, 1, dt).brake, 1 - 5 * dt, 1e-6f);
}

TEST(CarEffectRules, LeanAndItsLimits) {
    Lean l;
    for (int i = 0; i < 200; ++i) leanStep(l, 2, 1, 10, 0, 4, 4, 1.f / 60);
    EXPECT_FLOAT_EQ(l.vertical, 3.f);  // 2 × 4 held at 3
    EXPECT_FLOAT_EQ(l.horizontal, 3.f);
    // Backwards, the sideways slip of the rear-right wheel picks the side.
    Lean b;
    for (int i = 0; i < 400; ++i) leanStep(b, 0, 0.5f, -3, 0.4f, 4, 4, 1.f / 60);
    EXPECT_NEAR(b.horizontal, -2.f, 1e-3f);
    EXPECT_FALSE(leanShown(Lean{0, 1}));
    EXPECT_TRUE(leanShown(Lean{0.5f, -1}));
}

TEST(CarEffectRules, GaugeNeedlesAndGear) {
    const NeedleFigures f;
    EXPECT_NEAR(rpmNeedleAngle(f, 1000 / 1.5f, 1000, 8000), 20.f, 1e-4f);
    EXPECT_NEAR(rpmNeedleAngle(f, 1000 / 1.5f + 4500, 1000, 8000), 90.f, 1e-3f);
    EXPECT_NEAR(kmhNeedleAngle(f, 110, 220), 65.f, 1e-4f);
    EXPECT_NEAR(kmhNeedleAngle(f, 400, 220), 155.f, 1e-4f);
    EXPECT_EQ(gaugeGear(-11, 2), -1.f);
    EXPECT_EQ(gaugeGear(-10, 2), 2.f);
}

TEST(CarEffectRules, DentsCountTheSidewaysPartOfAHit) {
    const Quaternion level = quat::identity();
    DentImpact top = dentImpact({0, -30, 0}, {0, 1, 0}, level, 5, 1);
    EXPECT_FALSE(top.dents);  // from straight above
    DentImpact side = dentImpact({-12, 0, 0}, {1, 0, 0}, level, 5, 1);
    EXPECT_TRUE(side.dents);
    EXPECT_FLOAT_EQ(side.c, 1.f);
    EXPECT_NEAR(side.localVector.x, -12.f / 50, 1e-6f);
    DentImpact glancing = dentImpact({0, 0, 12}, {1, 0, 0}, level, 5, 1);
    EXPECT_FALSE(glancing.dents);  // along the surface
    // In the car's own axes: a car turned round sees the hit from its other side.
    DentImpact turned = dentImpact({-12, 0, 0}, {1, 0, 0}, quat::Euler(0, 180, 0), 5, 1);
    EXPECT_NEAR(turned.localVector.x, 12.f / 50, 1e-5f);
}

TEST(CarEffectRules, DentLimitsJitterAndRepair) {
    const std::vector<Vector3> rest = {{0, 0, 0}, {0, 0, 0}, {0.45f, 0, 0}, {2, 0, 0}};
    const std::vector<Vector3> at = {{0, 0, 0}};
    struct Case {
        float maximumDamage, expectedMove;
    };
    for (Case c : {Case{0.5f, 0.5f}, Case{0, 3.f}}) {
        std::vector<Vector3> v = rest;
        DentFigures f{0.5f, 1, c.maximumDamage};
        EXPECT_EQ(dentVertices(v, rest, at, {-3, 0, 0}, quat::identity(), 1, f), 3);
        EXPECT_NEAR(glm::length(v[0] - rest[0]), c.expectedMove, 0.01f) << c.maximumDamage;
        EXPECT_EQ(v[0], v[1]);  // a shared corner moves as one
        EXPECT_LT(glm::length(v[2] - rest[2]), glm::length(v[0] - rest[0]));  // less further out
        EXPECT_EQ(v[3], rest[3]);  // outside the radius
    }
    std::vector<Vector3> v = rest;
    dentVertices(v, rest, at, {-3, 0, 0}, quat::identity(), 1, DentFigures{0.5f, 1, 0.5f});
    int frames = 0;
    while (!repairVertices(v, rest, 1.f / 60, 0.002f) && frames < 1000) ++frames;
    EXPECT_LT(frames, 200);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_LT(glm::length(v[i] - rest[i]), 0.002f);
}

}  // namespace
}  // namespace zel::torq

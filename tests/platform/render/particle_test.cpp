// Particle systems and quality levels without a graphics device.
#include "platform/render/render_components.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/reflect/registry.h"

#include <algorithm>

namespace zel {
namespace {

class RenderParticles : public ::testing::Test {
protected:
    void SetUp() override { saved_ = QualitySettings::GetQualityLevel(); }
    void TearDown() override { QualitySettings::SetQualityLevel(saved_); }
    ParticleSystem& system() {
        auto& ps = w.createObject("Sparks").AddComponent<ParticleSystem>();
        ps.rateOverTime = 60;
        ps.startLifetime = 10;
        ps.maxParticles = 1000;
        return ps;
    }
    World w;
    int saved_ = 3;
};

TEST_F(RenderParticles, EmitsAtItsRateWhilePlayingAndStopsOnRequest) {
    ParticleSystem& ps = system();
    EXPECT_TRUE(ps.isPlaying());  // playOnAwake
    runHeadlessFrames(w, 60);     // one second
    EXPECT_NEAR(ps.particleCount(), 60, 2);
    EXPECT_TRUE(callMethod(ps, "Stop"));
    EXPECT_FALSE(ps.isPlaying());
    runHeadlessFrames(w, 30);
    EXPECT_NEAR(ps.particleCount(), 60, 2);  // the living ones stay until they expire
    ps.Play();
    ps.EnableEmission(false);
    runHeadlessFrames(w, 30);
    EXPECT_TRUE(ps.isPlaying());
    EXPECT_FALSE(ps.isEmitting());
    EXPECT_NEAR(ps.particleCount(), 60, 2);
    ps.startLifetime = 0.1f;
    ps.Clear();
    EXPECT_EQ(ps.particleCount(), 0);
}

TEST_F(RenderParticles, ParticlesExpireAndAOneShotSystemEnds) {
    ParticleSystem& ps = system();
    ps.startLifetime = 0.25f;
    ps.loop = false;
    ps.duration = 0.5f;
    runHeadlessFrames(w, 20);
    EXPECT_TRUE(ps.isPlaying());
    EXPECT_LE(ps.particleCount(), 17);  // only a quarter second's worth alive
    runHeadlessFrames(w, 40);
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_EQ(ps.particleCount(), 0);
}

TEST_F(RenderParticles, BurstsWithinTheLimitAndAliveUntilTheLastParticleDies) {
    ParticleSystem& ps = system();
    ps.playOnAwake = false;
    ps.Stop();
    QualitySettings::SetQualityLevel(5);  // the whole budget
    ps.maxParticles = 8;
    ps.startLifetime = 0.5f;
    ps.Emit(5);
    EXPECT_EQ(ps.particleCount(), 5);  // a burst needs no playing system
    ps.Emit(5);
    EXPECT_EQ(ps.particleCount(), 8);
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_TRUE(ps.IsAlive());
    runHeadlessFrames(w, 31);
    EXPECT_FALSE(ps.IsAlive());
}

TEST_F(RenderParticles, SpreadsShapeDragAndGrowth) {
    ParticleSystem& ps = system();
    ps.Stop();
    ps.startSpeed = 10;
    ps.speedSpread = 0.5f;
    ps.lifetimeSpread = 0.5f;
    ps.shapeRadius = 2;
    ps.endSizeScale = 3;
    ps.Emit(200);
    float slowest = 1e9f, fastest = 0, shortest = 1e9f, farthest = 0;
    for (auto& p : ps.particles()) {
        slowest = std::min(slowest, glm::length(p.velocity));
        fastest = std::max(fastest, glm::length(p.velocity));
        shortest = std::min(shortest, p.lifetime);
        farthest = std::max(farthest, glm::length(p.position));
    }
    EXPECT_GE(slowest, 5.f - 1e-3f);
    EXPECT_LT(slowest, 6.f);
    EXPECT_LE(fastest, 10.f + 1e-3f);
    EXPECT_GE(shortest, 5.f - 1e-3f);
    EXPECT_LE(farthest, 2.f + 1e-3f);
    EXPECT_GT(farthest, 1.5f);
    ParticleSystem::Particle half;
    half.lifetime = 2;
    half.age = 1;
    half.size = 1;
    EXPECT_FLOAT_EQ(ps.sizeAt(half), 2.f);  // halfway from 1 to 3
    // Drag: half the velocity lost per second, step by step.
    ps.Clear();
    ps.drag = 0.5f;
    ps.speedSpread = 0;
    ps.Emit(1);
    ps.simulate(0.1f);
    EXPECT_NEAR(glm::length(ps.particles()[0].velocity), 10 * 0.95f, 1e-3f);
}

TEST_F(RenderParticles, QualityLevelsSetTheParticleBudgetAndClampOutOfRange) {
    ParticleSystem& ps = system();
    ps.maxParticles = 40;
    ps.rateOverTime = 6000;
    struct Case {
        int set, level, budget;
    };
    for (Case k : {Case{0, 0, 10}, Case{2, 2, 24}, Case{5, 5, 40}, Case{-3, 0, 10}, Case{99, 5, 40}}) {
        QualitySettings::SetQualityLevel(k.set);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), k.level);
        ps.Clear();
        runHeadlessFrames(w, 5);
        EXPECT_EQ(ps.particleCount(), k.budget) << "level " << k.level;
    }
    // Each level differs from the one below in something visible.
    for (int i = 1; i < QualitySettings::kLevels; ++i) {
        const QualityLevel &a = QualitySettings::level(i - 1), &b = QualitySettings::level(i);
        EXPECT_TRUE(b.shadowResolution > a.shadowResolution || b.msaaSamples > a.msaaSamples ||
                    b.particleBudget > a.particleBudget || b.renderScale > a.renderScale)
            << i;
    }
}

// A rate the float carry can no longer count down (2e9 a second) once hung the first frame.
// Each frame makes at most what fits under the limit, whatever the rate or the frame's length.
TEST_F(RenderParticles, HugeRatesAreBoundedByTheLimitEachFrame) {
    for (float rate : {2e9f, 3.4e38f, std::numeric_limits<float>::infinity()}) {
        ParticleSystem& ps = system();
        ps.rateOverTime = rate;
        ps.maxParticles = 50;
        runHeadlessFrames(w, 1);
        EXPECT_EQ(ps.particleCount(), ps.effectiveMaxParticles()) << rate;
        ps.simulate(1e30f);  // every particle expires, the system refills in one step
        EXPECT_EQ(ps.particleCount(), ps.effectiveMaxParticles()) << rate;
    }
}

}  // namespace
}  // namespace zel

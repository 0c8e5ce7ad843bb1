// Particle systems and quality levels without a graphics device.
#include "platform/render/render_components.h"

#include <gtest/gtest.h>

#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/reflect/registry.h"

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

}  // namespace
}  // namespace zel

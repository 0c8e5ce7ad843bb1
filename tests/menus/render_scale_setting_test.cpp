// The render-scale setting: what the store holds is read back within 50 % .. 100 %, and a slider
// value is snapped to 5 % steps, applied and stored.
#include "data/prefs_keys.h"
#include "menus/RenderScaleSetting.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/render/render_components.h"
#include "platform/store/prefs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zel {
namespace {

// Works on the process-wide preferences, render quality and log, so the fixture empties the store
// before and after each test, puts the scale back to 1 and turns log printing on again. One test
// writes to the store directly and reads through stored(), counting captured warnings. The other
// goes in through setRenderScale and checks that the applied scale, the stored value and the label
// agree.
struct RenderScaleStore : ::testing::Test {
    void SetUp() override {
        log::setPrint(false);
        log::setCapture(true);
        Prefs::instance().DeleteAll();
    }
    void TearDown() override {
        Prefs::instance().DeleteAll();
        QualitySettings::SetRenderScale(1.f);
        log::setCapture(false);
        log::clearCaptured();
        log::setPrint(true);
    }
    int warnings() {
        int n = 0;
        for (const auto& l : log::captured()) n += l.level == log::Level::Warning ? 1 : 0;
        return n;
    }
};

TEST_F(RenderScaleStore, StoredValuesAreReadWithinTheirRange) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can capture nothing and reach the
        // store through Prefs::instance().
        void (*store)();
        float want;
        int warned;
    };
    const Case cases[] = {
        {"nothing stored", [] {}, 1.f, 0},
        {"80 %", [] { Prefs::instance().SetFloat(prefs_keys::RenderScale, 0.8f); }, 0.8f, 0},
        {"50 %", [] { Prefs::instance().SetFloat(prefs_keys::RenderScale, 0.5f); }, 0.5f, 0},
        {"above", [] { Prefs::instance().SetFloat(prefs_keys::RenderScale, 7.f); }, 1.f, 1},
        {"below", [] { Prefs::instance().SetFloat(prefs_keys::RenderScale, 0.3f); }, 0.5f, 1},
        {"not a number", [] { Prefs::instance().SetFloat(prefs_keys::RenderScale, std::nanf("")); }, 1.f, 1},
        {"stored as text", [] { Prefs::instance().SetString(prefs_keys::RenderScale, "half"); }, 1.f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prefs::instance().DeleteAll();
        // warnings() counts everything captured so far, so without this a later case would also
        // count the warnings of earlier ones.
        log::clearCaptured();
        c.store();
        EXPECT_FLOAT_EQ(RenderScaleSetting::stored(), c.want);
        EXPECT_EQ(warnings(), c.warned);
    }
}

TEST_F(RenderScaleStore, TheSlidersValueIsSnappedAppliedAndStored) {
    World world;
    World::Scope scope(world);
    auto& setting = world.createObject("RenderScale").AddComponent<RenderScaleSetting>();
    auto& label = world.createObject("Value").AddComponent<ui::Text>();
    setting.valueLabel = Ref<ui::Text>(&label);
    // In steps of 0.05, 0.77 is 15.4 steps and goes to 15 (0.75), 0.98 is 19.6 and goes to 20
    // (1.0), and 0.1 is raised to the lower limit.
    const std::pair<float, float> steps[] = {{0.77f, 0.75f}, {0.5f, 0.5f}, {0.1f, 0.5f}, {0.98f, 1.f}, {0.62f, 0.6f}};
    for (const auto& [given, want] : steps) {
        setting.setRenderScale(given);
        EXPECT_FLOAT_EQ(QualitySettings::GetRenderScale(), want) << given;
        // The fallback of -1 lies outside the range, so a value that was never stored cannot pass
        // for a good one.
        EXPECT_FLOAT_EQ(Prefs::instance().GetFloat(prefs_keys::RenderScale, -1.f), want) << given;
    }
    EXPECT_EQ(label.text, "60 %");
    setting.setRenderScale(std::nanf(""));
    EXPECT_FLOAT_EQ(QualitySettings::GetRenderScale(), 0.6f);
}

}  // namespace
}  // namespace zel

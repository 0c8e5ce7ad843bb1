#include "flow/AutoQuality.h"

#include "data/data_utility.h"
#include "data/prefs_keys.h"
#include "platform/app/app.h"
#include "platform/app/report.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/render/render_components.h"
#include "platform/store/prefs.h"
#include "platform/time/time.h"

#include <algorithm>

namespace zel {

ZEL_COMPONENT(AutoQuality, "AutoQuality") {}

namespace {

bool g_qualityGiven = false;  // --quality on the command line

[[maybe_unused]] const bool qualityOptionRead = (App::addStartupHook([](const Options& o) { g_qualityGiven = o.quality.has_value(); }), true);

}  // namespace

// Measured on Mesa's software driver at 1280 x 720: the median cost of a Level2 or Level11 frame
// at each quality level over the median cost of a start-scene frame at quality 3 (the engine's
// level before the menu applies the stored one), each the least of three alternated runs.
const std::array<double, 6> AutoQuality::kLevelCostRatio = {0.85, 0.95, 1.0, 1.7, 2.5, 3.5};

int AutoQuality::pick(double warmupMs) {
    int level = 0;
    for (int l = 0; l < QualitySettings::kLevels; ++l) {
        if (warmupMs * kLevelCostRatio[static_cast<size_t>(l)] <= kBudgetMs) level = l;
    }
    return level;
}

void AutoQuality::start() {
    const Prefs& prefs = Prefs::instance();
    if (prefs.HasKey(prefs_keys::AutoQuality) || prefs.HasKey(prefs_keys::GameOpenCounter)) return finish("later launch");
    if (g_qualityGiven) return finish("quality given");
    FrameCost::measure(true);
    seenFrames_ = FrameCost::frames();
}

void AutoQuality::update() {
    if (state != "measuring") return;
    elapsed_ += Time::unscaledDeltaTime();
    if (FrameCost::frames() != seenFrames_) {
        seenFrames_ = FrameCost::frames();
        if (seenFrames_ > kSkipFrames) costs_.push_back(FrameCost::last() * 1000.0);
    }
    if (elapsed_ >= kWarmupSeconds && static_cast<int>(costs_.size()) >= kMinFrames) {
        std::vector<double> sorted = costs_;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
        warmupMs = sorted[sorted.size() / 2];
        picked = pick(*warmupMs);
        // Stored only: the menu applies the stored level as it opens, and shows it in its list.
        Prefs::instance().SetInt(prefs_keys::AutoQuality, *picked);
        if (data_utility* d = data_utility::instance.get()) {
            d->quality_value = *picked;
            d->save_data();
        }
        log::info("quality: {} ({}) picked from {} frames of the start scene at {:.2f} ms", QualitySettings::level(*picked).name,
                  *picked, costs_.size(), *warmupMs);
        finish("picked");
    } else if (elapsed_ >= 4 * kWarmupSeconds) {
        finish("nothing drawn");  // headless, or a window that stays hidden
    }
}

void AutoQuality::finish(const char* why) {
    state = why;
    FrameCost::measure(false);
}

void AutoQuality::onDestroy() {
    if (state == "measuring") finish("left early");
}

ZEL_REPORT_SECTION("auto_quality") {
    const AutoQuality* a = world.findObjectOfType<AutoQuality>(true);
    if (!a) return std::nullopt;
    return nlohmann::json{{"state", a->state},
                          {"warmup_ms", a->warmupMs ? nlohmann::json(*a->warmupMs) : nlohmann::json()},
                          {"picked", a->picked ? nlohmann::json(*a->picked) : nlohmann::json()}};
}

}  // namespace zel

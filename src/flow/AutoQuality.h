#pragma once
// The first launch's quality pick: while the start scene shows (the consent panel, the splash),
// the cost of drawing each frame is measured for a short warm-up, and the quality level whose
// frames should fit the budget is taken as the player's setting: the progress store's
// quality_value (saved), which the menu applies and shows as it opens, and "AutoQuality" in the
// settings store, which marks it done. The player changes it in the settings like any other pick.
//
// A level's frame costs a known multiple of a start-scene frame on the software driver this
// was measured on (kLevelCostRatio, per quality level); the pick is the highest level whose
// estimate stays within kBudgetMs. Not on a later launch (the settings store already counts game
// opens, or holds the pick), not when --quality names a level, and not in headless runs (nothing
// is drawn, so nothing is measured and nothing is stored).
#include "platform/core/component.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zel {

class AutoQuality : public Component {
public:
    static constexpr float kWarmupSeconds = 2.f;
    static constexpr int kSkipFrames = 10;   // the first frames build programs and textures
    static constexpr int kMinFrames = 20;
    static constexpr double kBudgetMs = 12.0;  // of a 16.7 ms frame, the rest is the game's
    static const std::array<double, 6> kLevelCostRatio;

    void start() override;
    void update() override;
    void onDestroy() override;

    // The level picked for a start-scene frame that costs `warmupMs` milliseconds.
    static int pick(double warmupMs);

    // For the report: what happened ("measuring", "picked", "later launch", "quality given",
    // "nothing drawn"), the median cost measured and the level picked.
    std::string state = "measuring";
    std::optional<double> warmupMs;
    std::optional<int> picked;

private:
    void finish(const char* why);
    std::vector<double> costs_;
    long seenFrames_ = 0;
    float elapsed_ = 0.f;
};

}  // namespace zel

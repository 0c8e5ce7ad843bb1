/*
 * Fills an end dialog's labels once from the results RunRecorder holds. Enabling the component
 * clears filled_ and hides the mark; lateUpdate() then tries fill() until the recorder has
 * results. Labels a dialog lacks are skipped, so different dialogs can share this code.
 */
#include "replay/LevelResults.h"

#include "data/best_times.h"
#include "menus/menu_support.h"
#include "platform/reflect/registry.h"
#include "platform/ui/text.h"
#include "replay/RunRecorder.h"

#include <cmath>

namespace zel {

ZEL_COMPONENT(LevelResults, "LevelResults") {
    t.field("finishTime", &LevelResults::finishTime);
    t.field("bestTime", &LevelResults::bestTime);
    t.field("runStats", &LevelResults::runStats);
    t.field("distance", &LevelResults::distance);
    t.field("newBestMark", &LevelResults::newBestMark);
    t.field("bestText", &LevelResults::bestText);
    t.field("previousBestText", &LevelResults::previousBestText);
    t.field("firstFinishText", &LevelResults::firstFinishText);
    t.field("distanceText", &LevelResults::distanceText);
}

namespace {

// `pattern` with its "{}" replaced by `value`.
std::string with(const std::string& pattern, const std::string& value) {
    const size_t at = pattern.find("{}");
    // Only the first "{}" is replaced, and a pattern without one is returned unchanged.
    return at == std::string::npos ? pattern : pattern.substr(0, at) + value + pattern.substr(at + 2);
}

std::string counted(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

void set(const Ref<ui::Text>& label, const std::string& text) {
    if (ui::Text* t = label.get()) t->setText(text);
}

}  // namespace

std::string runStatsText(int coins, int repositions, int respawns) {
    // Zero gets a plus as well. The escaped bytes are the middle dot in UTF-8.
    return (coins >= 0 ? "+" : "") + formatCoins(coins) + " coins  \xC2\xB7  " + counted(repositions, "reposition", "repositions") +
           "  \xC2\xB7  " + counted(respawns, "respawn", "respawns");
}

void LevelResults::onEnable() {
    filled_ = false;
    if (newBestMark) newBestMark->SetActive(false);
}

void LevelResults::lateUpdate() {
    if (!filled_) fill();
}

bool LevelResults::fill() {
    RunRecorder* rec = world().findService<RunRecorder>();
    // `filled_` is still false here, so the next lateUpdate() tries again.
    if (!rec || !rec->ensureResults()) return false;
    const RunRecorder::Results& r = *rec->results();
    filled_ = true;
    if (r.complete) {
        set(finishTime, best_times::format(r.finishTime));
        // On a new best the label shows the time that was beaten, or the first-finish text when
        // there was none.
        if (r.newBest) set(bestTime, r.bestBefore ? with(previousBestText, best_times::format(*r.bestBefore)) : firstFinishText);
        else set(bestTime, r.best ? with(bestText, best_times::format(*r.best)) : std::string());
        if (newBestMark) newBestMark->SetActive(r.newBest);
    }
    set(runStats, runStatsText(r.coinsEarned, r.repositions, r.respawns));
    // Rounded down, so a share of 0.996 reads 99% and not 100%.
    if (r.distanceShare) set(distance, with(distanceText, std::to_string(static_cast<int>(std::floor(*r.distanceShare * 100.f)))));
    else set(distance, "");
    return true;
}

}  // namespace zel

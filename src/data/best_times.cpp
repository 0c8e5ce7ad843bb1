/*
 * Keeps one best time per level and car in the settings store and works out the level's best on
 * demand. Every read passes through get(), so the comparisons here see only positive, finite
 * times.
 */
#include "data/best_times.h"

#include "data/prefs_keys.h"
#include "platform/core/assets.h"
#include "platform/store/prefs.h"

#include <cmath>
#include <cstdio>

namespace zel::best_times {

namespace {
// Garage indices (the line-up's ten cars).
constexpr int kCars = 10;
}  // namespace

std::optional<float> get(const std::string& level, int car) {
    const std::string key = prefs_keys::BestTime(level, car);
    Prefs& prefs = Prefs::instance();
    if (!prefs.HasKey(key)) return std::nullopt;
    const float v = prefs.GetFloat(key, -1.f);
    // A key of another type or a value no run gives reads as none.
    if (!(v > 0) || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<float> levelBest(const std::string& level) {
    std::optional<float> best;
    for (int car = 0; car < kCars; ++car) {
        if (auto t = get(level, car); t && (!best || *t < *best)) best = t;
    }
    return best;
}

bool offer(const std::string& level, int car, float seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return false;
    // An equal time is refused too. A stored value that get() rejects counts as none, so the new
    // time overwrites it.
    if (auto old = get(level, car); old && *old <= seconds) return false;
    Prefs::instance().SetFloat(prefs_keys::BestTime(level, car), seconds);
    return true;
}

std::string format(float seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Rounding to whole hundredths before splitting carries into the minutes: 59.996 becomes 6000
    // and prints "1:00.00", not "0:60.00".
    const long long h = std::llround(static_cast<double>(seconds) * 100.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld.%02lld", h / 6000, (h / 100) % 60, h % 100);
    return buf;
}

std::filesystem::path replayPath(const std::string& level) {
    if (level.empty() || level.size() > 64) return {};
    // With no dots or separators let through, the name cannot lead the joined path out of the
    // replays folder.
    for (char c : level) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return {};
    }
    return persistentDataPath() / "replays" / (level + ".zrp");
}

}  // namespace zel::best_times

#pragma once
// Best times: one per level and car in the settings store (prefs_keys::BestTime), the level's
// best over every car, race times written as m:ss.cc, and where a level's best run is kept.
#include <filesystem>
#include <optional>
#include <string>

namespace zel::best_times {

// The stored best of `level` with car `car`, or none.
std::optional<float> get(const std::string& level, int car);
// The best of `level` over the garage's cars.
std::optional<float> levelBest(const std::string& level);
// Keeps `seconds` as the best of `level` with `car` when it beats the stored one (or none is
// stored); returns whether it did. A time that is not a positive number is never kept.
bool offer(const std::string& level, int car, float seconds);

// "1:07.45": minutes, seconds and hundredths (rounded to the hundredth).
std::string format(float seconds);

// The replay file of `level`'s best run in the data folder ("replays/Level3.zrp"); empty for a
// name that is not a plain level name (letters, digits, '_' and '-').
std::filesystem::path replayPath(const std::string& level);

}  // namespace zel::best_times

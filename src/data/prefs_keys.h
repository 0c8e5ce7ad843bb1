#pragma once
// Every key the game keeps in the settings store, with its type.
#include <string>

namespace zel::prefs_keys {

inline constexpr const char* PPStr = "PPStr";                            // int: 1 = privacy policy agreed
inline constexpr const char* GameOpenCounter = "GameOpenCounter";        // float: game opens
inline constexpr const char* LevelCompleteCount = "LevelCompleteCount";  // float: completed levels
inline constexpr const char* LevelFailCount = "LevelFailCount";          // float: failed levels
inline constexpr const char* LevelPlayed = "LevelPlayed";                // string: last completed level
inline constexpr const char* SFX = "SFX";                                // int: sound-effects setting
inline constexpr const char* BackgroundSound = "BackgroundSound";        // int: music setting
inline constexpr const char* GhostCar = "GhostCar";                      // int: 0 hides the ghost car (absent: shown)
inline constexpr const char* RenderScale = "RenderScale";                // float 0.5 .. 1: the player's render scale
inline constexpr const char* AutoQuality = "AutoQuality";                // int: the quality level the first launch picked
// "Controls.<action>.<slot>" (string): the key bindings, see platform/input/bindings.h.

// float: the fastest finish of `level` with car `car` (garage index), in seconds from the car's
// first moment on the road; written with the level's completion when it is beaten (absent: none).
// "BestTime_Level3_Car2".
inline std::string BestTime(const std::string& level, int car) {
    return "BestTime_" + level + "_Car" + std::to_string(car);
}

}  // namespace zel::prefs_keys

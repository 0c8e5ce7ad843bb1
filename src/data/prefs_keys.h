#pragma once
// Every key the game keeps in the settings store, with its type.
namespace zel::prefs_keys {

inline constexpr const char* PPStr = "PPStr";                            // int: 1 = privacy policy agreed
inline constexpr const char* GameOpenCounter = "GameOpenCounter";        // float: game opens
inline constexpr const char* LevelCompleteCount = "LevelCompleteCount";  // float: completed levels
inline constexpr const char* LevelFailCount = "LevelFailCount";          // float: failed levels
inline constexpr const char* LevelPlayed = "LevelPlayed";                // string: last completed level
inline constexpr const char* SFX = "SFX";                                // int: sound-effects setting
inline constexpr const char* BackgroundSound = "BackgroundSound";        // int: music setting

}  // namespace zel::prefs_keys

#pragma once
// The table of the game's levels, assets/levels.json: for each level, in the order of the level
// selection, its scene, the coins completing it pays, the progress store's flag that says it is
// unlocked, the level completing it unlocks, whether its completion is stored as "LevelPlayed",
// the car figures the level controller writes in it, and its tile in the level selection.
//
// The level selection's tiles (menus/LevelTiles.h) and locks, the unlocks (data_utility), the
// rewards and car figures (gameplay/level_tables.h), the scene table (scenes/build.json takes the
// level scenes from here), scripts/run-levels (`make levels`) and the tests read it; nothing else
// counts levels. How to add a level: docs/levels.md.
//
//   { "levels": [
//       { "scene": "Level5", "reward": 24000, "unlock_flag": "level5", "unlocks": "Level6",
//         "specs": "standard", "tile": {"label": "5", "scroll": 0.51} }, … ] }
//
// "unlock_flag" (optional): one of the progress store's flags "level1" … "level6"; a level
// without one is always open. "unlocks" (optional): a level of the table that has a flag.
// "stores_played" (optional, default true): false for a level whose completion neither stores
// "LevelPlayed" nor unlocks nor saves in the unlock step. "specs": "first", "standard" or
// "later" (see LevelCarSpecs). "tile.scroll" (optional, 0 … 1): where the level list scrolls to
// when the way back from a level presents this one.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zel {

// Which figures the level controller writes into the car (the figures: gameplay/level_tables.cpp).
enum class LevelCarSpecs {
    First,     // the first level: car 0 is held back
    Standard,  // every car gets its level figures
    Later,     // as Standard, but car 2 keeps its template's own figures
};

struct LevelEntry {
    std::string scene;       // "Level1": scenes/<scene>.json, also the level's name everywhere
    int reward = 0;          // coins paid when it is completed
    std::string unlockFlag;  // the progress store's flag that opens it; "": always open
    std::string unlocks;     // the level whose flag its completion sets; "": none
    bool storesPlayed = true;
    LevelCarSpecs specs = LevelCarSpecs::Standard;
    std::string label;            // the number on its tile
    std::optional<float> scroll;  // the level list's scroll position that presents it
};

// Reads and checks a table file; throws SceneError naming the file and the entry at fault.
std::vector<LevelEntry> readLevelTable(const std::filesystem::path& file);

// The table of the current assets folder (assets/levels.json), read on its first use and again
// only when the assets folder changes; a folder without the file has no levels. Start-up refuses
// a table that cannot be read (exit status 2); read later (a test's folder), such a table is
// logged once and taken as no levels.
const std::vector<LevelEntry>& levelTable();

// The entry of the level named `scene`, or null.
const LevelEntry* findLevel(const std::string& scene);

}  // namespace zel

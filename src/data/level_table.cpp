// The levels table: reading and checking assets/levels.json, and the table of the current assets
// folder (see level_table.h).
#include "data/level_table.h"

#include "data/data_utility.h"
#include "platform/app/app.h"
#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/scene/json_file.h"
#include "platform/scene/scene_error.h"

#include <limits>
#include <set>

namespace zel {

namespace {

using nlohmann::json;

std::filesystem::path tableFile() { return assetsDir() / "levels.json"; }

// An assets folder without a table has no levels (a test's folder); one with a table must read.
std::vector<LevelEntry> readCurrentTable() {
    std::error_code ec;
    // With the error_code overload a failed probe does not throw: a folder that cannot be examined
    // gives false and counts as one without a table.
    if (!std::filesystem::exists(tableFile(), ec)) return {};
    return readLevelTable(tableFile());
}

std::optional<LevelCarSpecs> specsNamed(const std::string& s) {
    if (s == "first") return LevelCarSpecs::First;
    if (s == "standard") return LevelCarSpecs::Standard;
    if (s == "later") return LevelCarSpecs::Later;
    return std::nullopt;
}

// Builds one entry, checking the presence and type of each key before its value is converted. The
// fail lambda throws on every call, so the lines after a check may rely on it having held. Only
// rules that concern a single entry are checked here; those between entries belong to
// readLevelTable.
LevelEntry readEntry(const json& e, const std::string& where) {
    auto fail = [&](const std::string& what) { throw SceneError(where + ": " + what); };
    if (!e.is_object()) fail("a level is an object");
    static const std::set<std::string> keys = {"scene", "reward", "unlock_flag", "unlocks", "stores_played", "specs", "tile"};
    // Unknown keys are refused so that a misspelt optional key, such as "unlock" for "unlocks",
    // cannot silently leave the field at its default.
    for (auto& [key, v] : e.items()) {
        if (!keys.count(key)) fail("unknown key '" + key + "'");
    }
    LevelEntry l;
    // (The scene table, which takes these names, holds them to file names under scenes/.)
    if (!e.contains("scene") || !e["scene"].is_string() || e["scene"].get<std::string>().empty())
        fail("\"scene\" must be the name of a scene file");
    l.scene = e["scene"].get<std::string>();
    // The value is compared as a long long before it is narrowed to int below, so 3000000000 is
    // refused instead of wrapping. A reward written as 24000.0 is refused too, because it is not
    // stored as an integer.
    if (!e.contains("reward") || !e["reward"].is_number_integer() || e["reward"].get<long long>() < 0 ||
        e["reward"].get<long long>() > std::numeric_limits<int>::max())
        fail("\"reward\" must be a whole number of coins, 0 or more");
    l.reward = e["reward"].get<int>();
    if (e.contains("unlock_flag")) {
        if (!e["unlock_flag"].is_string() || !data_utility::isLevelFlag(e["unlock_flag"].get<std::string>()))
            fail("\"unlock_flag\" must be one of the progress store's flags level1 … level6");
        l.unlockFlag = e["unlock_flag"].get<std::string>();
    }
    // Only the type is checked here, since the level named may stand further down the list and not
    // be read yet.
    if (e.contains("unlocks")) {
        if (!e["unlocks"].is_string()) fail("\"unlocks\" must be a level's scene");
        l.unlocks = e["unlocks"].get<std::string>();
    }
    if (e.contains("stores_played")) {
        if (!e["stores_played"].is_boolean()) fail("\"stores_played\" must be true or false");
        l.storesPlayed = e["stores_played"].get<bool>();
    }
    // Unlike the flag and the unlock, this key is required: a missing key, a value that is not
    // text and an unknown word all leave the optional empty and end in the same failure.
    std::optional<LevelCarSpecs> specs;
    if (e.contains("specs") && e["specs"].is_string()) specs = specsNamed(e["specs"].get<std::string>());
    if (!specs) fail("\"specs\" must be \"first\", \"standard\" or \"later\"");
    l.specs = *specs;
    if (!e.contains("tile") || !e["tile"].is_object()) fail("\"tile\" must be an object with the tile's \"label\"");
    const json& tile = e["tile"];
    for (auto& [key, v] : tile.items()) {
        if (key != "label" && key != "scroll") fail("tile: unknown key '" + key + "'");
    }
    if (!tile.contains("label") || !tile["label"].is_string()) fail("tile: \"label\" must be a text");
    l.label = tile["label"].get<std::string>();
    // Without the key the optional stays empty, which differs from 0, the lowest position allowed.
    if (tile.contains("scroll")) {
        if (!tile["scroll"].is_number() || !(tile["scroll"].get<double>() >= 0 && tile["scroll"].get<double>() <= 1))
            fail("tile: \"scroll\" must be a number from 0 to 1");
        l.scroll = tile["scroll"].get<float>();
    }
    return l;
}

// The read flag tells a table not yet read from one that was read and has no levels.
struct Cached {
    std::filesystem::path folder;
    bool read = false;
    std::vector<LevelEntry> levels;
};

Cached& cache() {
    static Cached c;
    return c;
}

// Start-up refuses a table that cannot be read, with the reason (exit status 2).
[[maybe_unused]] const bool registered = (App::addStartupHook([](const Options&) {
                                              Cached& c = cache();
                                              // An exception from the read passes out of the hook,
                                              // and the read flag is then still unset because it
                                              // is assigned last.
                                              c.levels = readCurrentTable();
                                              c.folder = assetsDir();
                                              c.read = true;
                                          }),
                                          true);

}  // namespace

std::vector<LevelEntry> readLevelTable(const std::filesystem::path& file) {
    const json j = readJsonFile(file);
    const std::string name = file.string();
    if (!j.is_object() || !j.contains("levels") || !j["levels"].is_array())
        throw SceneError(name + ": the levels table is an object with a \"levels\" list");
    for (auto& [key, v] : j.items()) {
        if (key != "levels" && key != "about") throw SceneError(name + ": unknown key '" + key + "'");
    }
    std::vector<LevelEntry> levels;
    std::set<std::string> scenes;
    for (size_t i = 0; i < j["levels"].size(); ++i) {
        const std::string where = name + ": levels[" + std::to_string(i) + "]";
        LevelEntry l = readEntry(j["levels"][i], where);
        // Scene names are the key findLevel searches by, so a second entry with the same name
        // could never be found.
        if (!scenes.insert(l.scene).second) throw SceneError(where + ": level '" + l.scene + "' is listed twice");
        levels.push_back(std::move(l));
    }
    // What a completion unlocks is opened by its flag, so it must be a level of the table with one.
    for (const LevelEntry& l : levels) {
        if (l.unlocks.empty()) continue;
        auto it = std::find_if(levels.begin(), levels.end(), [&](const LevelEntry& o) { return o.scene == l.unlocks; });
        if (it == levels.end() || it->unlockFlag.empty())
            throw SceneError(name + ": level '" + l.scene + "' unlocks '" + l.unlocks +
                             "', which is not a level of the table with an \"unlock_flag\"");
    }
    return levels;
}

const std::vector<LevelEntry>& levelTable() {
    Cached& c = cache();
    if (c.read && c.folder == assetsDir()) return c.levels;
    // The folder and the flag are set before the attempt, so a failed read is remembered as well:
    // the next call for the same folder returns the empty list without reading or logging again.
    c.folder = assetsDir();
    c.read = true;
    try {
        c.levels = readCurrentTable();
    } catch (const std::exception& e) {
        log::error("{}; no levels", e.what());
        // A throw happens before the assignment, so the list may still hold the previous folder's
        // levels.
        c.levels.clear();
    }
    return c.levels;
}

// The pointer refers into the cached list, so it must not be kept across a change of assets
// folder, after which the next levelTable call replaces the entries.
const LevelEntry* findLevel(const std::string& scene) {
    for (const LevelEntry& l : levelTable()) {
        if (l.scene == scene) return &l;
    }
    return nullptr;
}

}  // namespace zel

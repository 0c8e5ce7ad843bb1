// The progress store: its one instance, loading and saving the save file (playerData in the
// nrbf format), the unlocks by the levels table, the connectivity probe and the run report's
// "store" section. See also: the rewarded-video payouts (Reward_videoAd, Failed_videoAd) live
// with the routing in services/reward_routing.cpp.
#include "data/data_utility.h"

#include "data/level_table.h"
#include "gameplay/Game_Manager.h"
#include "services/AdsManager.h"
#include "platform/app/report.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/config.h"
#include "platform/store/atomic_file.h"
#include "platform/time/time.h"

namespace zel {

// The store report walks this field list, so a field added here shows up there by itself. It is
// not saved by that: the record needs it in both toRecord and fromRecord. Of the fields listed,
// delay is the one that is not part of the record.
ZEL_COMPONENT(data_utility, "data_utility") {
    t.field("redCar", &data_utility::redCar);
    t.field("yellowCar", &data_utility::yellowCar);
    t.field("greenCar", &data_utility::greenCar);
    t.field("blueCar", &data_utility::blueCar);
    t.field("hammerGrey", &data_utility::hammerGrey);
    t.field("hammerGreen", &data_utility::hammerGreen);
    t.field("goldenCar", &data_utility::goldenCar);
    t.field("whiteCar", &data_utility::whiteCar);
    t.field("RedCarNew", &data_utility::RedCarNew);
    t.field("OrangeCar", &data_utility::OrangeCar);
    t.field("BlueCarNew", &data_utility::BlueCarNew);
    t.field("current_vehicle", &data_utility::current_vehicle);
    t.field("total_cash", &data_utility::total_cash);
    t.field("level1", &data_utility::level1);
    t.field("level2", &data_utility::level2);
    t.field("level3", &data_utility::level3);
    t.field("level4", &data_utility::level4);
    t.field("level5", &data_utility::level5);
    t.field("level6", &data_utility::level6);
    t.field("sound", &data_utility::sound);
    t.field("music", &data_utility::music);
    t.field("quality_value", &data_utility::quality_value);
    t.field("delay", &data_utility::delay);
    t.method("load_file", &data_utility::load_file);
    t.method("save_data", &data_utility::save_data);
    t.method("Unlock_Nextlevel", &data_utility::Unlock_Nextlevel);
    t.method("CheckForConnection", &data_utility::CheckForConnection);
    t.method("Check", &data_utility::Check);
    t.method("UpdateRewardedStatus", &data_utility::UpdateRewardedStatus);
    t.method("Reward_videoAd", &data_utility::Reward_videoAd);
    t.method("Failed_videoAd", &data_utility::Failed_videoAd);
}

std::filesystem::path data_utility::savePath() { return persistentDataPath() / "DataFile.dat"; }

void data_utility::awake() {
    if (instance && instance.get() != this) {
        // The registered store stays in charge; this copy goes with its object.
        world().destroy(gameObject());
        // Returning here skips the load and the save below, so the second copy does not write its
        // own scene values over the player's file.
        return;
    }
    instance = this;
    world().dontDestroyOnLoad(gameObject());
    // These defaults replace any values the scene gave and must come before load_file, which keeps
    // them when the file is missing or unreadable. Fields not reset here, such as level1 and
    // total_cash, fall back to the scene's values instead.
    level2 = level3 = level4 = level5 = level6 = 0;
    sound = 1;
    music = 1;
    // Saves cut short by a kill leave their temporaries behind; ours are known by their name.
    removeStaleTemporaries(savePath());
    load_file();
    // On a first run this creates the file from the defaults. After load_file has moved a damaged
    // original aside, it writes a fresh one in its place.
    save_data();
}

void data_utility::start() {
    RewardedVideoLoaded = false;
    CheckForConnection();
    RewardType = "";
}

void data_utility::update() {
    const float now = Time::realtimeSinceStartup();
    // Despite its name, lastCheck holds the time when the next check is due. With a delay of 5, a
    // check at 12 stores 17, and frames before 17 do nothing.
    if (lastCheck <= now) {
        // Stored before the checks run, so an exception from one of them cannot make the check
        // repeat on every frame.
        lastCheck = now + delay;
        CheckForConnection();
        try {
            UpdateRewardedStatus();
        } catch (...) {
            // A failing status query must not stop the schedule.
        }
    }
}

// Must stay the mirror image of fromRecord: a member handled in only one of the two would be saved
// but not restored, or the reverse.
playerData data_utility::toRecord() const {
    playerData d;
    d.rC_U = redCar;
    d.yC_U = yellowCar;
    d.gC_U = greenCar;
    d.bC_U = blueCar;
    d.hGy_U = hammerGrey;
    d.hGr_U = hammerGreen;
    d.goC_U = goldenCar;
    d.wtC_U = whiteCar;
    d.rCN_U = RedCarNew;
    d.oC_U = OrangeCar;
    d.bCN_U = BlueCarNew;
    d.c_car = current_vehicle;
    d.t_C = total_cash;
    d.l1 = level1;
    d.l2 = level2;
    d.l3 = level3;
    d.l4 = level4;
    d.l5 = level5;
    d.l6 = level6;
    d.sou = sound;
    d.mus = music;
    d.qs = quality_value;
    return d;
}

// Overwrites every mapped member, so a caller that wants to keep values the file lacks must start
// from toRecord, as load_file does.
void data_utility::fromRecord(const playerData& d) {
    redCar = d.rC_U;
    yellowCar = d.yC_U;
    greenCar = d.gC_U;
    blueCar = d.bC_U;
    hammerGrey = d.hGy_U;
    hammerGreen = d.hGr_U;
    goldenCar = d.goC_U;
    whiteCar = d.wtC_U;
    RedCarNew = d.rCN_U;
    OrangeCar = d.oC_U;
    BlueCarNew = d.bCN_U;
    current_vehicle = d.c_car;
    total_cash = d.t_C;
    level1 = d.l1;
    level2 = d.l2;
    level3 = d.l3;
    level4 = d.l4;
    level5 = d.l5;
    level6 = d.l6;
    sound = d.sou;
    music = d.mus;
    quality_value = d.qs;
}

void data_utility::load_file() {
    const std::filesystem::path path = savePath();
    if (fileKind(path) == FileKind::Missing) {
        log::info("file not found: {}", path.string());
        return;
    }
    std::string why, warning;
    // Only a regular file is read (a FIFO would block the game forever): anything else counts as
    // damaged. The record is the file's start: whatever follows it, however long, is stray.
    std::uint64_t size = 0;
    auto bytes = readFileStart(path, kMaxSaveFileBytes, size, &why);
    // Start from the values in memory: members the file lacks keep them.
    playerData d = toRecord();
    std::size_t strayRead = 0;
    if (bytes && readPlayerData(*bytes, d, why, &warning, &strayRead)) {
        fromRecord(d);
        // What lies past the part read is stray as well.
        if (const std::uint64_t stray = strayRead + (size - bytes->size()); stray > strayRead)
            warning = std::to_string(stray) + " stray bytes after the end of the record";
        if (warning.empty()) return;
        // The record is whole and taken; the original goes aside and the next save writes it cleanly.
        std::filesystem::path kept = keepDamagedFile(path);
        log::warn("save file {}: {}; kept its values{}", path.string(), warning,
                  kept.empty() ? std::string() : ", and the original as " + kept.string());
        return;
    }
    // Unreadable: keep it beside the new one, never throw a player's data away.
    std::filesystem::path kept = keepDamagedFile(path);
    if (kept.empty()) {
        log::warn("save file {} cannot be read ({}) and could not be moved aside; keeping the values in memory",
                  path.string(), why);
    } else {
        log::warn("save file {} cannot be read ({}); kept it as {} and continuing with the values in memory",
                  path.string(), why, kept.string());
    }
}

void data_utility::onApplicationPause(bool paused) {
    // Only entering the pause saves; the call with false, on resuming, writes nothing.
    if (paused) save_data();
}

void data_utility::save_data() {
    std::vector<uint8_t> bytes = writePlayerData(toRecord());
    std::string why;
    // A failure is logged and not returned, so callers carry on with the values in memory and the
    // next save tries again.
    if (!replaceFileAtomically(savePath(), bytes, &why)) log::error("cannot write the save file {}: {}", savePath().string(), why);
}

void data_utility::Unlock_Nextlevel(std::string level_name) {
    const LevelEntry* level = findLevel(level_name);
    if (level && !level->storesPlayed) return;  // the last level with an unlock state: nothing to do
    if (level && !level->unlocks.empty()) {
        const LevelEntry* next = findLevel(level->unlocks);
        if (int* flag = next ? levelFlag(next->unlockFlag) : nullptr) {
            *flag = 1;
            Game_Manager::next_level = next->scene;
        }
    }
    save_data();
}

namespace {
constexpr const char* kLevelFlags[] = {"level1", "level2", "level3", "level4", "level5", "level6"};
}

int* data_utility::levelFlag(const std::string& name) {
    int* flags[] = {&level1, &level2, &level3, &level4, &level5, &level6};
    for (size_t i = 0; i < std::size(kLevelFlags); ++i) {
        if (name == kLevelFlags[i]) return flags[i];
    }
    return nullptr;
}

const int* data_utility::levelFlag(const std::string& name) const { return const_cast<data_utility*>(this)->levelFlag(name); }

bool data_utility::isLevelFlag(const std::string& name) {
    return std::find(std::begin(kLevelFlags), std::end(kLevelFlags), name) != std::end(kLevelFlags);
}

void data_utility::CheckForConnection() {
    if (internetReachability() == NetworkReachability::NotReachable) return;
    // Assigning the new ping destroys the one before it. With a delay under 2 seconds, a Check
    // scheduled by an earlier call therefore looks at the newer ping.
    _ping = std::make_unique<Ping>(Config::getString("game", "connectivity_probe_target", "127.0.0.1"));
    Invoke("Check", 2.f);
}

// A ping still unanswered when this runs counts as no access, and so does having no ping yet.
void data_utility::Check() { isInternetAccess = _ping && _ping->isDone(); }

void data_utility::UpdateRewardedStatus() {
    // Before consent there is no facade: the flag keeps its value. A failing query is caught by the
    // caller's schedule and leaves it as it was too.
    try {
        if (AdsManager::Instance) RewardedVideoLoaded = AdsManager::Instance->isRewardedVideoAvailable();
    } catch (...) {
    }
}

ZEL_REPORT_SECTION("store") {
    data_utility* s = data_utility::instance.get();
    if (!s) return std::nullopt;
    nlohmann::json j = nlohmann::json::object();
    const TypeInfo* type = TypeRegistry::instance().of(*s);
    WriteContext ctx;
    // Each registered field writes itself under its registered name, so the report follows the
    // component's field list without changes here.
    for (const FieldInfo* f : type->fields()) j[f->name] = f->write(static_cast<const Component*>(s), ctx);
    // These four members are not registered as fields, so the loop above misses them and they are
    // added by hand.
    j["RewardedVideoLoaded"] = s->RewardedVideoLoaded;
    j["RewardType"] = s->RewardType;
    j["isInternetAccess"] = s->isInternetAccess;
    j["lastCheck"] = s->lastCheck;
    return j;
}

}  // namespace zel

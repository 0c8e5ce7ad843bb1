#pragma once
// The progress store: coins, owned cars, unlocked levels and the sound, music and quality
// settings, kept in the save file DataFile.dat (one playerData record). One store lives for the
// whole process; every writer changes its fields directly and commits with save_data().
#include "data/playerData.h"
#include "platform/core/component.h"
#include "platform/net/ping.h"

#include <filesystem>
#include <memory>
#include <string>

namespace zel {

class data_utility : public Component {
public:
    static inline Ref<data_utility> instance;

    // Saved fields (save-file member in the comment).
    int redCar = 1;       // rC_U, car 0
    int yellowCar = 1;    // yC_U, car 1
    int greenCar = 1;     // gC_U, car 2
    int blueCar = 1;      // bC_U, car 3
    int hammerGrey = 1;   // hGy_U, car 4
    int hammerGreen = 1;  // hGr_U, car 5
    int goldenCar = 1;    // goC_U, car 6
    int whiteCar = 1;     // wtC_U, car 7
    int RedCarNew = 1;    // rCN_U, car 8
    int OrangeCar = 0;    // oC_U, saved but no garage index maps to it
    int BlueCarNew = 1;   // bCN_U, car 9
    int current_vehicle = 0;  // c_car
    int total_cash = 0;       // t_C
    int level1 = 1, level2 = 0, level3 = 0, level4 = 0, level5 = 0, level6 = 0;  // l1 … l6
    // The sound and music switches. These are the ones the game reads, at launch (load_file in
    // awake) and whenever the menu flips them: PlaySound, the car's sounds and the menu all read
    // `sound` and `music` here. The settings store's "SFX" and "BackgroundSound" mirror them only
    // through AudioSetting's toggles (audio/PlaySound.cpp), which write them and nothing reads:
    // they are kept because they are keys of the stored preferences, while the switches travel
    // in the save file with the rest of the progress.
    int sound = 1;          // sou
    int music = 1;          // mus
    int quality_value = 1;  // qs

    // Run-time state, rebuilt at every launch.
    bool RewardedVideoLoaded = false;
    std::string RewardType;
    bool isInternetAccess = false;
    float delay = 7.0f;     // seconds between connectivity probes
    float lastCheck = 0.0f; // real time at which the next probe is due
    std::unique_ptr<Ping> _ping;

    void awake() override;
    void start() override;
    void update() override;
    // Going to the background: the save file is written before the app may be ended.
    void onApplicationPause(bool paused) override;

    void load_file();
    void save_data();
    // Completing `level_name`: sets the flag of the level it unlocks (levels table) and names that
    // level in Game_Manager::next_level, then saves; a level that stores no completion does
    // nothing; any other name only saves.
    void Unlock_Nextlevel(std::string level_name);
    // The unlock flag the levels table names ("level1" … "level6"), or null.
    int* levelFlag(const std::string& name);
    const int* levelFlag(const std::string& name) const;
    static bool isLevelFlag(const std::string& name);
    void CheckForConnection();
    void Check();
    void UpdateRewardedStatus();
    // The rewarded-video routing (src/services/reward_routing.cpp): pays the reward that fits
    // the scene now loaded and the pending RewardType, or handles a video that did not pay.
    void Reward_videoAd();
    void Failed_videoAd();
    // See also: the level table (data/level_table.h) says what each level unlocks; the garage and
    // the level controller change the coins directly and call save_data.

    static std::filesystem::path savePath();
    playerData toRecord() const;
    void fromRecord(const playerData& d);
};

}  // namespace zel

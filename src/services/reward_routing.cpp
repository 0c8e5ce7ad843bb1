// The rewarded-video routing of the progress store: a video watched to its reward pays what fits
// the scene now loaded and the pending reward type; the type is consumed either way.
#include "data/data_utility.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/level_support.h"
#include "garage/Store_Manager.h"
#include "ui/SSTools.h"

namespace zel {

namespace {

constexpr const char* kCoinsPaid = "Congratulation, You have got 2000 free coins";
constexpr const char* kNoVideo = "Sorry, Video is not ready yet. Please try again Later";

void toast(const char* text) {
    if (SSTools* t = SSTools::instance.get()) t->ShowMessage(text, SSTools::Position::bottom, SSTools::Time::twoSecond);
}

}  // namespace

void data_utility::Reward_videoAd() {
    const std::string scene = level::sceneName();
    if (scene == "Menu") {
        total_cash = level::addCoins(total_cash, 2000);
        save_data();
        load_file();
        toast(kCoinsPaid);
    } else if (scene == "Store") {
        if (RewardType == "freecoins") {
            // Paid in memory only: the next save of the store writes it, the garage's next refresh shows it.
            total_cash = level::addCoins(total_cash, 2000);
            if (Store_Manager* garage = Store_Manager::st_manager.get()) garage->close_notEnough_cashPanel();
            toast(kCoinsPaid);
        }
    } else if (Game_Manager* gm = Game_Manager::instance.get()) {
        if (RewardType == "FreeCoins") {
            total_cash = level::addCoins(total_cash, 2000);
            save_data();
            load_file();
            toast(kCoinsPaid);
            gm->Cross_FreeCoins();
        } else if (RewardType == "Reposition" || RewardType == "Respawn") {
            gm->grant_Reward_InGamePlay();
        }
    }
    RewardType = "";
}

void data_utility::Failed_videoAd() {
    toast(kNoVideo);
    const std::string scene = level::sceneName();
    if (scene != "Menu" && scene != "Store") {
        if (Game_Manager* gm = Game_Manager::instance.get(); gm && RewardType == "FreeCoins") gm->Cross_FreeCoins();
    }
    RewardType = "";
}

}  // namespace zel

// The end of a level: the fail and completion sequences (end dialog, adverts, slow motion then
// freeze, the counters in the settings store), the next level's unlock and the coin reward, and
// the free-coins offer that every other failure may show.
#include "gameplay/Game_Manager.h"

#include "data/data_utility.h"
#include "data/level_table.h"
#include "data/prefs_keys.h"
#include "gameplay/level_support.h"
#include "gameplay/level_tables.h"
#include "platform/app/frame_timing.h"
#include "platform/store/prefs.h"
#include "platform/time/time.h"
#include "services/AdsManager.h"

#include <cmath>

namespace zel {

void Game_Manager::failSequence() {
    frame_timing::mark("end");
    level::withAds([](AdsManager& a) { a.ShowInterstitialMediation(); });
    level::withAds([](AdsManager& a) { a.ShowRectBannerAd(); });
    current_Status = Halt;
    isFail = true;
    isCount_Down = false;
    Time::setTimeScale(0.2f);
    level::show(gamePlayDialogue, false);
    StartRoutine(timeScale());
    Prefs& prefs = Prefs::instance();
    float count = prefs.GetFloat(prefs_keys::LevelFailCount) + 1.f;
    level::show(failedDialogue, true);
    prefs.SetFloat(prefs_keys::LevelFailCount, count);
    if (std::fmod(count, 2.f) == 1.f && level::rewardedVideoReady()) {
        level::show(_levelFail, false);
        level::show(FreeCoins_Block_Click, true);
        level::show(FreeCoins_Cross, false);
        StartRoutine("ShowFreeCoins");
    } else {
        level::show(_levelFail, true);
    }
}

void Game_Manager::completionSequence() {
    frame_timing::mark("end");
    level::withAds([](AdsManager& a) { a.ShowInterstitialMediation(); });
    level::withAds([](AdsManager& a) { a.ShowRectBannerAd(); });
    current_Status = Halt;
    isComplete = true;
    isCount_Down = false;
    Time::setTimeScale(0.2f);
    level_completed();
    level_reward();
    StartRoutine(timeScale());
}

void Game_Manager::level_completed() {
    isLoadingADShow = true;
    const std::string name = level::sceneName();
    const LevelEntry* level = findLevel(name);  // a name outside the levels table is stored too
    if (data_utility* store = data_utility::instance.get(); store && (!level || level->storesPlayed)) {
        store->Unlock_Nextlevel(name);
        Prefs::instance().SetString(prefs_keys::LevelPlayed, name);
    }
    level::show(gamePlayDialogue, false);
    level::show(completeDialogue, true);
    Prefs& prefs = Prefs::instance();
    prefs.SetFloat(prefs_keys::LevelCompleteCount, prefs.GetFloat(prefs_keys::LevelCompleteCount) + 1.f);
    level::show(_levelComplete, true);
}

void Game_Manager::level_reward() {
    data_utility* store = data_utility::instance.get();
    if (!store) return;
    store->total_cash = level::addCoins(store->total_cash, levelReward(level::sceneName()));
    // Saving has to precede load_file(), or the reload could bring back the total from before the
    // reward.
    store->save_data();
    store->load_file();
}

// The offer's stages run on real time: blocked for a second, then usable, closable after four.
Routine Game_Manager::ShowFreeCoins() {
    // Waits on real time because timeScale(), started by the same failure, sets the time scale to
    // 0 while the offer is open.
    level::show(FreeCoins_Dialogue, true);
    co_await wait::realtime(1);
    level::show(FreeCoins_Block_Click, false);
    co_await wait::realtime(3);
    level::show(FreeCoins_Cross, true);
}

void Game_Manager::GetFreeCoins() {
    level::withAds([](AdsManager& a) { a.ShowRewardedVideoAd(); });
    // RewardType is one shared field: the respawn and reposition videos write it too, so each
    // request must set its own value.
    if (data_utility* store = data_utility::instance.get()) store->RewardType = "FreeCoins";
    level::logEvent("videoshow_" + level::sceneName() + "_for_freecoins");
}

// Brings back the _levelFail panel that failSequence() hid in favour of the offer.
void Game_Manager::Cross_FreeCoins() {
    level::show(FreeCoins_Dialogue, false);
    level::show(_levelFail, true);
}

}  // namespace zel

// Falls from the track and putting the car back: one free respawn per level at the last
// checkpoint, then one for a rewarded video, then failure; the reposition budget of the HUD
// button with its offer; the grants the reward routing pays; the latch that ignores a second
// fall for 30 frames; the animated caption while a video is awaited.
#include "gameplay/Game_Manager.h"

#include "data/data_utility.h"
#include "gameplay/level_support.h"
#include "platform/app/frame_timing.h"
#include "platform/time/time.h"
#include "platform/ui/text.h"
#include "services/AdsManager.h"
#include "vehicle/TorqCarControllerV2.h"

namespace zel {

void Game_Manager::putCarBack(bool atCheckpoint) {
    TorqCarControllerV2* car = carController();
    if (!car) return;
    frame_timing::mark(atCheckpoint ? "respawn" : "reposition");
    if (atCheckpoint) car->resetCar_at_CheckPoint();
    else car->resetCarPosition();
    // Held on the brakes through the fall, the engine has usually stalled; a phone has no key to
    // start it again, so the car is put back with its engine starting.
    if (!car->engineRunning && !car->engineStarting) car->KillOrStartEngine();
}

void Game_Manager::respawn_vehicle() {
    if (!isRespawn) return;
    isCount_Down = false;
    isRespawn = false;
    current_Status = Halt;
    // The fall is handled: the car waits where it is (not falling on below the level behind the
    // dialog) until it is put back.
    if (TorqCarControllerV2* car = carController()) car->holdInPlace();
    // The caption lies over the button shown and takes that button's label colour: light on the
    // green respawn button, dark on the yellow video button.
    auto caption = [this](const char* text, const Ref<GameObject>& button) {
        ui::Text* t = watch_video_text.get();
        if (!t) return;
        t->setText(text);
        Transform* label = button ? button->transform().find("Face/Label") : nullptr;
        if (const ui::Text* l = label ? label->gameObject().GetComponent<ui::Text>() : nullptr) t->color = l->color;
    };
    if (reset_chance == 1) {
        Respawn_dialogue(true);
        level::show(respawn_Button, true);
        level::show(watchVideo_Button, false);
        caption("Respawn", respawn_Button);
    } else if (reset_chance == 0 && level::rewardedVideoReady()) {
        Respawn_dialogue(true);
        level::show(respawn_Button, false);
        level::show(watchVideo_Button, true);
        caption("Watch Video To Revive", watchVideo_Button);
    } else {
        Respawn_dialogue(false);
    }
}

void Game_Manager::Respawn_dialogue(bool status) {
    StopAllRoutines();
    if (status) {
        current_Status = Game_Revive;
        level::show(gamePlayDialogue, false);
        level::show(respawnDialogue, true);
    } else {
        level::show(respawnDialogue, false);
        current_Status = Game_Failed;
        StopAllRoutines();
        level::guardedText(loading_text, "");
    }
}

void Game_Manager::Revive_chance() {
    reset_chance = 0;
    StartRoutine("isRespawnDelay");
    putCarBack(true);
    level::show(respawnDialogue, false);
    level::show(gamePlayDialogue, true);
    reset_time();
}

void Game_Manager::watch_videoTo_Revice() {
    StopAllRoutines();
    level::guardedText(loading_text, "");
    loading_ = loading_text;
    StartRoutine("loadingVideo_text");
    isRespawn = true;
    StartRoutine("isRespawnDelay");
    if (data_utility* store = data_utility::instance.get()) store->RewardType = "Respawn";
    level::withAds([](AdsManager& a) { a.ShowRewardedVideoAd(); });
    level::logEvent("videoshow_" + level::sceneName() + "_for_respawn");
}

void Game_Manager::grant_Reward_InGamePlay() {
    // The reposition video reaches here as a "Respawn" reward: while its offer is open it pays
    // the reposition it was watched for, which also closes the offer and ends the slow motion.
    if (isReposition_dialogue()) granted_reposition();
    else grant_revive_reward();
}

void Game_Manager::grant_revive_reward() {
    putCarBack(true);
    level::show(respawnDialogue, false);
    level::show(gamePlayDialogue, true);
    reset_time();
    if (loading_) loading_->setText("");
}

void Game_Manager::Reposition_Vehicle() {
    --repositionChance;
    switch (repositionChance) {
        case 2:
        case 1:
            putCarBack(false);
            Time::setTimeScale(1);
            break;
        case 0:
            level::show(repositionDialogue, true);
            level::show(gamePlayDialogue, false);
            current_Status = Halt;
            Time::setTimeScale(0.2f);
            break;
        default:
            Respawn_dialogue(false);
            break;
    }
}

void Game_Manager::Reposition_Button() {
    putCarBack(true);
    Time::setTimeScale(1);
}

void Game_Manager::watch_videoTo_Reposition() {
    StopRoutine("loadingVideo_text");
    level::guardedText(loading_text_repo, "");
    level::guardedText(loading_text, "");
    loading_ = loading_text_repo;
    StartRoutine("loadingVideo_text");
    data_utility* store = data_utility::instance.get();
    if (store) store->RewardType = "Reposition";
    // A failing request skips what follows it.
    if (!level::withAds([](AdsManager& a) { a.ShowRewardedVideoAd(); })) return;
    if (store) store->RewardType = "Respawn";
    level::logEvent("videoshow_" + level::sceneName() + "_for_respawn");
}

void Game_Manager::hide_RepositionDialogue() {
    Time::setTimeScale(1);
    level::show(repositionDialogue, false);
    current_Status = Game_Failed;
    StopAllRoutines();
}

void Game_Manager::granted_reposition() {
    Time::setTimeScale(1);
    ++repositionChance;
    putCarBack(false);
    level::show(repositionDialogue, false);
    level::show(gamePlayDialogue, true);
    if (loading_) loading_->setText("");
    reset_time();
}

bool Game_Manager::isReposition_dialogue() const {
    return repositionDialogue && repositionDialogue->activeInHierarchy();
}

Routine Game_Manager::isRespawnDelay() {
    for (float count = 0; count < 15; count += 0.5f) co_await wait::seconds(0);
    isRespawn = true;
}

// One caption step a frame, the first at once: four dot stages three times, "Video Not Found!"
// at the 37th, empty at the 50th; the 51st stops every routine of the controller.
Routine Game_Manager::loadingVideo_text() {
    for (int count = 1;; ++count) {
        if (count > 50) {
            StopAllRoutines();
            co_return;
        }
        const char* caption = nullptr;
        if (count == 37) caption = "Video Not Found!";
        else if (count == 50) caption = "";
        else if (count <= 34) {
            switch ((count - 1) % 12) {
                case 0: caption = "Loading"; break;
                case 3: caption = "Loading."; break;
                case 6: caption = "Loading.."; break;
                case 9: caption = "Loading..."; break;
                default: break;
            }
        }
        if (caption) level::guardedText(loading_, caption);
        co_await wait::seconds(0);
    }
}

}  // namespace zel

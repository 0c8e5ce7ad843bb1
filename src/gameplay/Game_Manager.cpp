// The level controller's states and dialogs: its lifecycle, the back key (answered in update:
// pause, resume, or closing the respawn offer fails the level), pause and resume, leaving and
// restarting, the time-scale routines and the countdown's reset. Going to the background pauses
// in Game_Manager_lifecycle.cpp; the other concerns are listed in Game_Manager.h.
#include "gameplay/Game_Manager.h"

#include "gameplay/Timer.h"
#include "gameplay/level_support.h"
#include "platform/core/screen.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"
#include "platform/render/camera.h"
#include "platform/scene/scene_manager.h"
#include "platform/time/time.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "services/AdsManager.h"
#include "vehicle/TorqCarControllerV2.h"

namespace zel {

// Two of these names are also used as strings in this file: start invokes "find_player_car" and
// reset_all starts "isRespawnDelay". Renaming either method means changing both places.
ZEL_COMPONENT(Game_Manager, "Game_Manager") {
    using C = Game_Manager;
    t.field("current_Status", &C::current_Status);
    t.field("gamePlayDialogue", &C::gamePlayDialogue);
    t.field("pauseDialogue", &C::pauseDialogue);
    t.field("completeDialogue", &C::completeDialogue);
    t.field("failedDialogue", &C::failedDialogue);
    t.field("respawnDialogue", &C::respawnDialogue);
    t.field("respawn_Button", &C::respawn_Button);
    t.field("watchVideo_Button", &C::watchVideo_Button);
    t.field("CloseButton1", &C::CloseButton1);
    t.field("CloseButton2", &C::CloseButton2);
    t.field("_levelComplete", &C::_levelComplete);
    t.field("_levelFail", &C::_levelFail);
    t.field("FreeCoins_Dialogue", &C::FreeCoins_Dialogue);
    t.field("FreeCoins_Cross", &C::FreeCoins_Cross);
    t.field("FreeCoins_Block_Click", &C::FreeCoins_Block_Click);
    t.field("watch_video_text", &C::watch_video_text);
    t.field("button_bg_image", &C::button_bg_image);
    t.field("control_switch_Button", &C::control_switch_Button);
    t.field("control_switch_sprites", &C::control_switch_sprites);
    t.field("loading_panel", &C::loading_panel);
    t.field("current_car", &C::current_car);
    t.field("all_vehicles", &C::all_vehicles);
    t.field("repositionDialogue", &C::repositionDialogue);
    t.field("vehicle_control_number", &C::vehicle_control_number);
    t.field("reset_chance", &C::reset_chance);
    t.field("isRespawn", &C::isRespawn);
    t.field("repositionChance", &C::repositionChance);
    t.field("isTimeBased", &C::isTimeBased);
    t.field("isCount_Down", &C::isCount_Down);
    t.field("start_min", &C::start_min);
    t.field("start_Sec", &C::start_Sec);
    t.field("loading_text", &C::loading_text);
    t.field("loading_text_repo", &C::loading_text_repo);
    t.field("loading_", &C::loading_);
    t.field("startPoint", &C::startPoint);
    t.field("isComplete", &C::isComplete);
    t.field("isFail", &C::isFail);
    t.field("UICam", &C::UICam);

    t.method("onPauseClick", &C::onPauseClick);
    t.method("onResumeClick", &C::onResumeClick);
    t.method("onMenuClick", &C::onMenuClick);
    t.method("onNextClick", &C::onNextClick);
    t.method("onRestartClick", &C::onRestartClick);
    t.method("onReloadLevel", &C::onReloadLevel);
    t.method("reset_all", &C::reset_all);
    t.method("timeScale", &C::timeScale);
    t.method("timeScale1", &C::timeScale1);
    t.method("enable_car", &C::enable_car);
    t.method("SetVehicleSpecs", &C::SetVehicleSpecs);
    t.method("find_player_car", &C::find_player_car);
    t.method("remove_comp", &C::remove_comp);
    t.method("switch_control", &C::switch_control);
    t.method("switch_Camera", &C::switch_Camera);
    t.method("level_completed", &C::level_completed);
    t.method("level_reward", &C::level_reward);
    t.method("ShowFreeCoins", &C::ShowFreeCoins);
    t.method("GetFreeCoins", &C::GetFreeCoins);
    t.method("Cross_FreeCoins", &C::Cross_FreeCoins);
    t.method("respawn_vehicle", &C::respawn_vehicle);
    t.method("Respawn_dialogue", &C::Respawn_dialogue);
    t.method("Revive_chance", &C::Revive_chance);
    t.method("watch_videoTo_Revice", &C::watch_videoTo_Revice);
    t.method("Reposition_Vehicle", &C::Reposition_Vehicle);
    t.method("Reposition_Button", &C::Reposition_Button);
    t.method("watch_videoTo_Reposition", &C::watch_videoTo_Reposition);
    t.method("hide_RepositionDialogue", &C::hide_RepositionDialogue);
    t.method("grant_Reward_InGamePlay", &C::grant_Reward_InGamePlay);
    t.method("grant_revive_reward", &C::grant_revive_reward);
    t.method("granted_reposition", &C::granted_reposition);
    t.method("isRespawnDelay", &C::isRespawnDelay);
    t.method("loadingVideo_text", &C::loadingVideo_text);
    t.method("reset_time", &C::reset_time);
}

const char* Game_Manager::statusName(GameStatus s) {
    switch (s) {
        case Game_Play: return "Game_Play";
        case Game_Pause: return "Game_Pause";
        case Game_Failed: return "Game_Failed";
        case Game_Complete: return "Game_Complete";
        case Game_Revive: return "Game_Revive";
        case Halt: return "Halt";
    }
    // Reached only by a value outside the six enumerators, such as a bad cast.
    return "?";
}

TorqCarControllerV2* Game_Manager::carController() const {
    return current_car ? current_car->GetComponent<TorqCarControllerV2>() : nullptr;
}

// ---- Lifecycle ----

void Game_Manager::awake() {
    enable_car();
    current_Status = Game_Play;
}

void Game_Manager::onEnable() {
    instance = this;
    Screen::setNeverSleep(true);
}

void Game_Manager::start() {
    // A scene car placed after the controller in the file was not yet there when it woke.
    if (!current_car && all_vehicles.empty()) current_car = world().findWithTag("Player");
    Time::setTimeScale(1);
    // isPause, isLevelShow, isLoadingADShow and next_level are static and still hold what the
    // previous scene left in them, so each level sets them afresh as it starts.
    isPause = false;
    isComplete = isFail = false;
    isLevelShow = true;
    isLoadingADShow = false;
    next_level.clear();
    showPlayDialogs();
    Invoke("find_player_car", 0.1f);
}

void Game_Manager::update() {
    if (Camera* cam = UICam.get()) {
        // Worked out every frame, so the view follows a banner that appears or goes in the middle
        // of a level: 0.14 while one shows, 0 otherwise.
        bool banner = AdsManager::Instance && AdsManager::Instance->isBannerAdShown();
        cam->rect = ViewRect{0, banner ? 0.14f : 0.f, 1, 1};
    }
    // The pause key (escape unless rebound in Controls; a phone's back key is escape).
    if (Input::GetButtonDown("Pause")) {
        if (current_Status == Game_Play || current_Status == Game_Pause) {
            // The flag flips before the choice. In play it goes from false to true and the level
            // pauses; on the next press it goes back to false, and the level resumes if the pause
            // dialog is up.
            isPause = !isPause;
            if (isPause && current_Status == Game_Play) backKeyPause();
            else if (pauseDialogue && pauseDialogue->activeSelf()) backKeyResume();
        } else if (respawnDialogue && respawnDialogue->activeInHierarchy()) {
            level::show(respawnDialogue, false);
            // Only the status is set here; the checks further down see Game_Failed in this same
            // frame and run the fail sequence.
            current_Status = Game_Failed;
            level::buttonSound();
        }
    }
    // The first end wins: a level that has failed cannot complete and one that has completed
    // cannot fail (a car that reaches the finish in the slow motion after a time-out, or a
    // reposition offer closed after the finish). The other end asked for later is undone, so
    // the car and the camera go on seeing the level halted.
    if ((current_Status == Game_Complete && isFail) || (current_Status == Game_Failed && isComplete)) current_Status = Halt;
    // The status asks for an end, while isFail and isComplete tell that its sequence has run.
    // Without the flags, a status that stays at Game_Failed or Game_Complete would start the
    // sequence again every frame.
    if (current_Status == Game_Failed && !isFail) failSequence();
    else if (current_Status == Game_Complete && !isComplete) completionSequence();
}

bool Game_Manager::levelEnded() const {
    // Both are needed: the status covers the time between the request and the next update, and the
    // flags still answer once the status has moved on, for example to Halt.
    return isFail || isComplete || current_Status == Game_Failed || current_Status == Game_Complete;
}

// ---- Pause and resume ----

void Game_Manager::showPlayDialogs() {
    level::show(gamePlayDialogue, true);
    level::show(pauseDialogue, false);
    level::show(completeDialogue, false);
    level::show(failedDialogue, false);
}

// Expects update to have set isPause already and does not touch it; calling it from elsewhere
// would leave the flag out of step with the status.
void Game_Manager::backKeyPause() {
    level::withAds([](AdsManager& a) { a.ShowRectBannerAd(); });
    current_Status = Game_Pause;
    isCount_Down = false;
    Time::setTimeScale(0);
    level::show(pauseDialogue, true);
    level::show(gamePlayDialogue, false);
    level::show(completeDialogue, false);
    level::show(failedDialogue, false);
    level::buttonSound();
}

// As in backKeyPause, isPause is the caller's job: update has already cleared it.
void Game_Manager::backKeyResume() {
    isCount_Down = true;
    level::withAds([](AdsManager& a) {
        if (a.myRectBannerView) a.HideRectBannerAd();
    });
    current_Status = Game_Play;
    Time::setTimeScale(1);
    showPlayDialogs();
    level::buttonSound();
}

// Unlike the back key's path, this one flips isPause itself and also asks for the interstitial.
void Game_Manager::onPauseClick() {
    isCount_Down = false;
    current_Status = Game_Pause;
    isPause = !isPause;
    if (isPause) {
        level::withAds([](AdsManager& a) { a.ShowInterstitialLoading(); });
        level::withAds([](AdsManager& a) { a.ShowRectBannerAd(); });
        level::show(pauseDialogue, true);
        level::show(gamePlayDialogue, false);
        level::show(completeDialogue, false);
        level::show(failedDialogue, false);
        Time::setTimeScale(0);
    }
    level::buttonSound();
}

void Game_Manager::onResumeClick() {
    level::withAds([](AdsManager& a) {
        if (a.myRectBannerView) a.HideRectBannerAd();
    });
    current_Status = Game_Play;
    isCount_Down = true;
    Time::setTimeScale(1);
    // Assigned, not flipped, so it ends up false whether the pause came from the key or the
    // button.
    isPause = false;
    showPlayDialogs();
    level::buttonSound();
}

// ---- Leaving, restarting ----

void Game_Manager::onMenuClick() {
    // Halt matches neither end check in update, so no end sequence can start while the level is
    // being left.
    current_Status = Halt;
    // Must come before timeScale1 is started, or it would stop that too. A timeScale routine still
    // counting would otherwise freeze time again when it finished.
    StopAllRoutines();
    Time::setTimeScale(1);
    isLevelShow = true;
    // No LoadScene call is made here, unlike in the restart methods; the loading panel is only
    // switched on.
    level::show(loading_panel, true);
    level::buttonSound();
    StartRoutine(timeScale1());
}

// onMenuClick sets isLevelShow, so Next also leads to the menu's level selection and not straight
// into another level.
void Game_Manager::onNextClick() { onMenuClick(); }

void Game_Manager::reloadCurrentScene() {
    SceneManager& scenes = SceneManager::get();
    int index = scenes.activeSceneIndex();
    // A scene outside the build table (a test level) is reloaded by its name.
    if (index >= 0) scenes.LoadScene(index);
    else scenes.LoadScene(scenes.activeSceneName());
}

void Game_Manager::onRestartClick() {
    level::withAds([](AdsManager& a) {
        if (a.myRectBannerView) a.HideRectBannerAd();
    });
    // Has to precede reset_all, which starts isRespawnDelay; stopping the routines afterwards
    // would cancel that as well.
    StopAllRoutines();
    Time::setTimeScale(1);
    reset_all();
    level::buttonSound();
    StartRoutine(timeScale1());
    reloadCurrentScene();
}

// Lighter than onRestartClick: it resets the static flags, which outlive the scene, and leaves
// running routines, the car and the dialogs alone before asking for the reload.
void Game_Manager::onReloadLevel() {
    level::withAds([](AdsManager& a) {
        if (a.myRectBannerView) a.HideRectBannerAd();
    });
    Time::setTimeScale(1);
    isPause = false;
    isLevelShow = true;
    isLoadingADShow = false;
    next_level.clear();
    StartRoutine(timeScale1());
    reloadCurrentScene();
}

// Puts the level back to its opening state in place, without loading anything; onRestartClick
// follows it with a reload.
void Game_Manager::reset_all() {
    Time::setTimeScale(1);
    isPause = false;
    isLevelShow = true;
    isLoadingADShow = false;
    next_level.clear();
    // These equal the defaults in the header and replace whatever values the scene gave these two
    // fields.
    reset_chance = 1;
    repositionChance = 3;
    showPlayDialogs();
    level::show(respawnDialogue, false);
    level::show(repositionDialogue, false);
    if (TorqCarControllerV2* car = carController()) {
        // Set before putCarBack(true), which returns the car to its checkpoint; in the other order
        // the car would go to the last checkpoint it had reached.
        car->spawn_point = world().find("StartCheckPoint");
        putCarBack(true);
    }
    StartRoutine("isRespawnDelay");
    reset_time();
    current_Status = Game_Play;
}

// ---- Time-scale routines: 0.4 a frame up to 20, 51 frames in single precision ----

Routine Game_Manager::timeScale() {
    // A wait of zero seconds makes the length depend on frames, not on game time: 51 frames take
    // about 0.85 s at 60 frames a second. Exact steps of 0.4 would reach 20 after 50; rounding
    // leaves the sum just below it, which adds one more.
    for (float i = 0; i < 20; i += 0.4f) co_await wait::seconds(0);
    Time::setTimeScale(0);
}

Routine Game_Manager::timeScale1() {
    for (float i = 0; i < 20; i += 0.4f) co_await wait::seconds(0);
    // Restores normal speed even if something changed the scale while the frames were being
    // counted.
    Time::setTimeScale(1);
}

// ---- Countdown ----

void Game_Manager::reset_time() {
    // Returns before isCount_Down is touched, so an untimed level never has its countdown switched
    // on from here.
    if (!isTimeBased) return;
    if (Timer* t = Timer::timer_instance.get()) {
        t->minutes = start_min;
        t->seconds = start_Sec;
    }
    // Set even when there is no Timer to refill; the flag belongs to the level, not to the timer.
    isCount_Down = true;
}

}  // namespace zel

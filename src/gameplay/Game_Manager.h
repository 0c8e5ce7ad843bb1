#pragma once
// The level controller: one in every level scene, on the object named "Game_Manager". It owns the
// level's state machine, shows and hides the level's dialogs, drives the time scale (normal,
// paused, slow motion, frozen), answers the back key, spawns the player's car and sets its
// figures, runs the end-of-level sequences and their rewards, handles falls from the track and
// the reposition budget, and starts and restores the countdown of timed levels.
//
// Its process-wide flags carry state from one scene to the next and live for the whole process.
// The operations are spread over a few files by concern: Game_Manager.cpp (states, dialogs,
// pause, leaving), Game_Manager_vehicle.cpp (spawn, specs, steering mode, camera),
// Game_Manager_end.cpp (level end and rewards), Game_Manager_respawn.cpp (falls, reposition,
// revive).
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/sched/routine.h"
#include "vehicle/CarLevel.h"

#include <string>
#include <vector>

namespace zel {

class Camera;
class TorqCarControllerV2;
namespace ui {
class Image;
class Text;
}  // namespace ui

// The state enum GameStatus, `current_Status`, `CloseButton1`, `CloseButton2` and
// `repositionDialogue` are the CarLevel part (vehicle/CarLevel.h): what the car reads and sets.
class Game_Manager : public CarLevel {
public:
    static const char* statusName(GameStatus s);

    // The current level's controller (none outside the levels): the reference the car reads as
    // CarLevel::current(), typed as the level controller.
    struct InstanceRef {
        Game_Manager* get() const { return static_cast<Game_Manager*>(current_.get()); }
        explicit operator bool() const { return current_.get() != nullptr; }
        Game_Manager* operator->() const { return &**this; }
        // Throws MissingReferenceError when there is no level controller.
        Game_Manager& operator*() const { return static_cast<Game_Manager&>(*current_); }
        InstanceRef& operator=(Game_Manager* level) {
            current_ = level;
            return *this;
        }
        void reset() { current_.reset(); }
    };
    static inline InstanceRef instance;
    static inline bool isPause = false;
    // True opens the main menu directly on the level selection.
    static inline bool isLevelShow = false;
    // True while coming back from a completed level.
    static inline bool isLoadingADShow = false;
    // Name of the level just unlocked ("Level2" … "Level6"), or "".
    static inline std::string next_level;

    // ---- Scene values and state, in declared order ----
    Ref<GameObject> gamePlayDialogue, pauseDialogue, completeDialogue, failedDialogue, respawnDialogue;
    Ref<GameObject> respawn_Button, watchVideo_Button;
    Ref<GameObject> _levelComplete, _levelFail;
    Ref<GameObject> FreeCoins_Dialogue, FreeCoins_Cross, FreeCoins_Block_Click;
    Ref<ui::Text> watch_video_text;
    Ref<GameObject> button_bg_image;
    Ref<ui::Image> control_switch_Button;
    std::vector<std::string> control_switch_sprites;  // icons of the three steering modes
    Ref<GameObject> loading_panel;
    Ref<GameObject> current_car;
    std::vector<Ref<GameObject>> all_vehicles;  // indexed like the garage's line-up
    int vehicle_control_number = 1;
    int reset_chance = 1;
    bool isRespawn = true;
    int repositionChance = 3;
    bool isTimeBased = false;
    bool isCount_Down = false;
    float start_min = 0, start_Sec = 0;
    Ref<ui::Text> loading_text, loading_text_repo, loading_;
    Ref<GameObject> startPoint;
    bool isComplete = false, isFail = false;
    Ref<Camera> UICam;

    // ---- Lifecycle ----
    void awake() override;
    void onEnable() override;
    void start() override;
    void update() override;
    // Going to the background pauses a level in play as the pause button does (Game_Manager_lifecycle.cpp).
    void onApplicationPause(bool paused) override;

    // ---- States, dialogs, pause and leaving ----
    void onPauseClick();
    void onResumeClick();
    void onMenuClick();
    void onNextClick();
    void onRestartClick();
    void onReloadLevel();
    void reset_all();
    Routine timeScale();
    Routine timeScale1();

    // ---- Car spawn and specs ----
    void enable_car();
    void SetVehicleSpecs();
    void setSepces(TorqCarControllerV2& car, float engineTorque, float maxspeed, float minERpm, float maxErpm,
                   float brake);
    void find_player_car();
    void remove_comp();
    void switch_control();
    void switch_Camera();

    // ---- Level end and rewards ----
    void level_completed();
    void level_reward();
    Routine ShowFreeCoins();
    void GetFreeCoins();
    void Cross_FreeCoins();

    // ---- Falls, reposition and revive ----
    void respawn_vehicle();
    void Respawn_dialogue(bool status);
    void Revive_chance();
    void watch_videoTo_Revice();
    void Reposition_Vehicle();
    void Reposition_Button();
    void watch_videoTo_Reposition();
    void hide_RepositionDialogue();
    bool isReposition_dialogue() const;
    void grant_Reward_InGamePlay();
    void grant_revive_reward();
    void granted_reposition();
    Routine isRespawnDelay();
    Routine loadingVideo_text();

    // ---- Countdown ----
    void reset_time();

    // Also true once an end sequence has run.
    bool levelEnded() const override;

    // The car controller of the spawned car, or nullptr.
    TorqCarControllerV2* carController() const;

private:
    void failSequence();
    void completionSequence();
    void backKeyPause();
    void backKeyResume();
    void showPlayDialogs();
    void reloadCurrentScene();
    // Puts the car back at its checkpoint or its reposition point, with its engine running.
    void putCarBack(bool atCheckpoint);
};

}  // namespace zel

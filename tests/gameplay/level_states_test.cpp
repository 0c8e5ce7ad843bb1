// The level controller's states on the real level: pause and resume by button and back key,
// the back key in the end states, each end sequence once, the slow motion and freeze, leaving.
#include "gameplay/level_run.h"
#include "platform/render/camera.h"

namespace zel::test {
namespace {

using GS = Game_Manager::GameStatus;

// The constructor only loads the scene and runs no frame, so the first checks see the state that
// loading alone leaves behind: already playing, with the car present but inactive.
TEST(LevelStates, TheLevelStartsPlayingWithItsHudAndTheCarArrivesAfterATenthOfASecond) {
    LevelRun r;
    EXPECT_EQ(r.gm().current_Status, GS::Game_Play);
    ASSERT_TRUE(r.gm().current_car);
    EXPECT_FALSE(r.gm().current_car->activeSelf());
    r.frames(1);
    EXPECT_TRUE(Game_Manager::isLevelShow);
    EXPECT_TRUE(r.active("GamePlay"));
    for (const char* hidden : {"PauseDialogue", "CompleteDialogue", "FailedDialogue", "RespawnDialogue", "RepositionDialogue"})
        EXPECT_FALSE(r.active(hidden)) << hidden;
    // Together with the single frame above this makes frame 5, about 0.083 s at 60 frames a
    // second; the next four reach frame 9, 0.15 s. The two checks bracket the tenth of a second
    // without depending on the exact frame.
    r.frames(4);
    EXPECT_FALSE(r.gm().current_car->activeSelf());
    r.frames(4);
    EXPECT_TRUE(r.gm().current_car->activeSelf());
    EXPECT_EQ(r.car()->spawn_point.get(), r.w.find("StartCheckPoint"));
}

TEST(LevelStates, PauseAndResumeByButtonAndByPauseKeyStopAndRestartTheCountdown) {
    LevelRun r("Level2");
    r.begin();
    // The countdown must be running here, or finding it stopped during the pause would prove
    // nothing.
    ASSERT_TRUE(r.gm().isCount_Down);
    struct Way {
        const char* pause;  // a button name, or "" for the back key
        const char* resume;
    };
    // All four pairings run in one level, so each pass has to end playing with the countdown
    // running, ready for the next.
    for (Way way : {Way{"PauseButton", "ResumeButton"}, Way{"", ""}, Way{"PauseButton", ""}, Way{"", "ResumeButton"}}) {
        SCOPED_TRACE(std::string(way.pause) + " / " + way.resume);
        if (*way.pause) ASSERT_TRUE(r.click(way.pause));
        else r.back();
        EXPECT_EQ(r.gm().current_Status, GS::Game_Pause);
        EXPECT_EQ(r.timeScale(), 0.f);
        EXPECT_FALSE(r.gm().isCount_Down);
        EXPECT_TRUE(r.active("PauseDialogue"));
        EXPECT_FALSE(r.active("GamePlay"));
        std::string shown = r.textOf("timer_text");
        r.seconds(2);  // paused: no time is lost
        EXPECT_EQ(r.textOf("timer_text"), shown);
        if (*way.resume) ASSERT_TRUE(r.click(way.resume));
        else r.back();
        EXPECT_EQ(r.gm().current_Status, GS::Game_Play);
        EXPECT_EQ(r.timeScale(), 1.f);
        EXPECT_TRUE(r.gm().isCount_Down);
        EXPECT_FALSE(r.active("PauseDialogue"));
        EXPECT_TRUE(r.active("GamePlay"));
        r.seconds(1.5);
        EXPECT_NE(r.textOf("timer_text"), shown);
    }
}

TEST(LevelStates, ThePauseKeyInTheEndStatesOnlyClosesAnOpenRespawnDialog) {
    for (GS s : {GS::Game_Complete, GS::Game_Failed, GS::Halt}) {
        // A new run for each status: its constructor clears the statics and preferences, so no
        // earlier ending carries over.
        LevelRun r;
        r.begin();
        r.gm().current_Status = s;
        r.frames(1);  // an end sequence runs for Failed and Complete, leaving Halt
        // Taken after the frame above, so for Failed and Complete the back key is judged against
        // the settled Halt, not against the status just assigned.
        GS before = r.gm().current_Status;
        r.back();
        EXPECT_EQ(r.gm().current_Status, before) << Game_Manager::statusName(s);
        EXPECT_FALSE(r.active("PauseDialogue"));
    }
    LevelRun r;
    r.begin();
    // reset_chance is still unspent, so this opens the dialog; with it at 0 and no ads the level
    // would fail at once.
    r.gm().respawn_vehicle();  // the first fall: the respawn dialog
    ASSERT_TRUE(r.active("RespawnDialogue"));
    ASSERT_EQ(r.gm().current_Status, GS::Game_Revive);
    r.back();
    EXPECT_FALSE(r.active("RespawnDialogue"));
    EXPECT_TRUE(r.gm().isFail);  // failed, and the fail sequence ran on the same frame
    EXPECT_EQ(r.gm().current_Status, GS::Halt);
    EXPECT_TRUE(r.active("FailedDialogue"));
}

TEST(LevelStates, EachEndSequenceRunsOnceThenSlowMotionFor51FramesThenTheFreeze) {
    for (GS end : {GS::Game_Failed, GS::Game_Complete}) {
        SCOPED_TRACE(Game_Manager::statusName(end));
        LevelRun r;
        r.begin();
        r.gm().current_Status = end;
        r.gm().current_Status = end;  // set twice before the next frame
        r.frames(1);
        EXPECT_EQ(r.gm().current_Status, GS::Halt);
        // Preferences were wiped when the run was built, so the count starts at 0 and a value of 1
        // means one run despite the two assignments.
        EXPECT_EQ(Prefs::instance().GetFloat(end == GS::Game_Failed ? "LevelFailCount" : "LevelCompleteCount"), 1.f);
        EXPECT_FALSE(r.active("GamePlay"));
        EXPECT_TRUE(r.active(end == GS::Game_Failed ? "FailedDialogue" : "CompleteDialogue"));
        EXPECT_FALSE(r.gm().isCount_Down);
        int slow = 0;
        // The frame that ran the sequence is not counted. The limit of 100 ends the loop if the
        // freeze never comes.
        while (r.timeScale() == 0.2f && slow < 100) {
            r.frames(1);
            ++slow;
        }
        EXPECT_EQ(slow, 51);
        EXPECT_EQ(r.timeScale(), 0.f);
        // Set again after the sequence ran: nothing repeats.
        r.gm().current_Status = end;
        r.frames(3);
        // Running the sequence would have turned the status into Halt, so finding it unchanged
        // shows that it was not run again.
        EXPECT_EQ(r.gm().current_Status, end);
        EXPECT_EQ(Prefs::instance().GetFloat(end == GS::Game_Failed ? "LevelFailCount" : "LevelCompleteCount"), 1.f);
    }
}

TEST(LevelStates, MenuDuringTheSlowMotionCancelsTheFreezeAndLeavesThroughTheLoadingPanel) {
    LevelRun r;
    r.begin();
    r.gm().current_Status = GS::Game_Complete;
    // One frame for the sequence and nine of slow motion, well short of 51, so the freeze is still
    // pending when the button is pressed.
    r.frames(10);
    ASSERT_EQ(r.timeScale(), 0.2f);
    ASSERT_TRUE(r.click("MenuButton"));
    EXPECT_EQ(r.gm().current_Status, GS::Halt);
    EXPECT_EQ(r.timeScale(), 1.f);
    EXPECT_TRUE(Game_Manager::isLevelShow);
    EXPECT_TRUE(r.active("LoadingPanel"));
    // Far more than the frames that were left before the freeze, so one that was not cancelled
    // would show as a time scale of 0.
    r.frames(120);
    EXPECT_EQ(r.timeScale(), 1.f);  // the freeze never came
    r.seconds(2);                   // the loading panel loads "Menu" 3 s after it opened
    EXPECT_EQ(r.w.service<SceneManager>().activeSceneName(), "Menu");
}

TEST(LevelStates, RestartReloadsTheLevelWithFreshChances) {
    LevelRun r;
    r.begin();
    // Uses up one of three repositions; with reset_chance set to 0 as well, both values differ
    // from those expected after the reload.
    r.gm().Reposition_Vehicle();
    r.gm().reset_chance = 0;
    ASSERT_TRUE(r.click("PauseButton"));
    ASSERT_TRUE(r.click("RestartButton"));
    EXPECT_EQ(r.timeScale(), 1.f);
    // The first load was the constructor's, the second is the restart, already finished within the
    // one frame that click() runs.
    EXPECT_EQ(r.w.service<SceneManager>().loadsCompleted(), 2);
    // gm() reads the static instance on each call, so this is the reloaded scene's controller; a
    // reference kept from before the restart would not be.
    EXPECT_EQ(r.gm().reset_chance, 1);
    EXPECT_EQ(r.gm().repositionChance, 3);
    EXPECT_EQ(r.gm().current_Status, GS::Game_Play);
}

TEST(LevelStates, TheUiCameraMakesRoomForABannerOnScreen) {
    LevelRun r("Level1", /*ads=*/true);
    r.begin();
    auto* cam = r.w.find("UICam")->GetComponent<Camera>();
    EXPECT_EQ(cam->rect.y, 0.f);
    AdsManager::Instance->ShowBannerAd();
    r.frames(1);
    // Checked first, so that a banner that failed to appear is not mistaken for a camera that
    // failed to react.
    ASSERT_TRUE(AdsManager::Instance->isBannerAdShown());
    EXPECT_FLOAT_EQ(cam->rect.y, 0.14f);
    // Only the offset moves: the height stays 1, so the rect spans 0.14 to 1.14.
    EXPECT_EQ(cam->rect.height, 1.f);
    AdsManager::Instance->HideBannerAd();
    r.frames(1);
    EXPECT_EQ(cam->rect.y, 0.f);
}

}  // namespace
}  // namespace zel::test

// The end of a level: the reward and unlock of every level name, "LevelPlayed", the fail count's
// parity deciding the free-coins offer, the offer's stages in real time while frozen, and the
// free coins paid through the reward routing.
#include "gameplay/level_run.h"
#include "gameplay/level_tables.h"
#include "platform/store/atomic_file.h"
#include "support/temp_assets.h"
#include "track/TrackBuilder.h"

namespace zel::test {
namespace {

using GS = Game_Manager::GameStatus;

TEST(LevelEnd, EveryLevelPaysItsCoinsAndUnlocksTheNextUpToLevel6) {
    ServicesWorld s;
    resetLevelStatics();
    TempAssets assets;
    assets.copyFromSource("levels.json");
    struct Case {
        const char* level;
        int coins;
        int data_utility::*unlocks;  // null: nothing
        const char* next;
        const char* played;  // "LevelPlayed" afterwards
    };
    const Case cases[] = {
        {"Level1", 10000, &data_utility::level2, "Level2", "Level1"},
        {"Level3", 20000, &data_utility::level4, "Level4", "Level3"},
        {"Level5", 24000, &data_utility::level6, "Level6", "Level5"},
        {"Level6", 25000, nullptr, "", "Level5"},
        {"Level7", 23000, nullptr, "", "Level7"},
        {"Level11", 40000, nullptr, "", "Level11"},
        {"Bonus", 0, nullptr, "", "Bonus"},
    };
    std::string table = R"({"scenes": ["Start")";
    for (const Case& c : cases) {
        table += std::string(", \"") + c.level + "\"";
        assets.write(std::string("scenes/") + c.level + ".json", R"({"objects": [
            {"name": "data_utility", "components": [{"type": "data_utility"}]},
            {"name": "Game_Manager", "components": [{"type": "Game_Manager"}]}]})");
    }
    assets.write("scenes/Start.json", R"({"objects": []})");
    assets.write("scenes/build.json", table + "]}");
    auto& scenes = s.world.service<SceneManager>();
    scenes.loadBuildTable();
    int total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Game_Manager::next_level.clear();
        scenes.loadNow(c.level);
        runHeadlessFrames(s.world, 2);
        Game_Manager::instance->current_Status = GS::Game_Complete;
        runHeadlessFrames(s.world, 1);
        EXPECT_TRUE(Game_Manager::isLoadingADShow);
        EXPECT_EQ(levelReward(c.level), c.coins);
        total += c.coins;
        data_utility& store = *data_utility::instance;
        EXPECT_EQ(store.total_cash, total);
        if (c.unlocks) {
            EXPECT_EQ(store.*c.unlocks, 1);
        }
        EXPECT_EQ(Game_Manager::next_level, c.next);
        EXPECT_EQ(Prefs::instance().GetString("LevelPlayed"), c.played);
        auto bytes = readWholeFile(data_utility::savePath());
        playerData saved;
        std::string why;
        ASSERT_TRUE(bytes && readPlayerData(*bytes, saved, why)) << why;
        EXPECT_EQ(saved.t_C, total);  // saved, also for a name without a reward
    }
    EXPECT_EQ(Prefs::instance().GetFloat("LevelCompleteCount"), 7.f);
    EXPECT_EQ(data_utility::instance->level2 + data_utility::instance->level3, 1);  // Level2 never played
    resetLevelStatics();
}

// The fail count is kept in Prefs, so it survives the restarts inside one run, while the next
// LevelRun deletes it and begins at 1 again.
TEST(LevelEnd, EveryOtherFailureOffersFreeCoinsWhenAVideoIsReady) {
    for (bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "video ready" : "no video");
        // A fill rate of 0 still creates the ads facade but no advert ever loads, which differs
        // from a level without ads.
        LevelRun r("Level1", /*ads=*/true, ready ? 1 : 0);
        for (int fail = 1; fail <= 3; ++fail) {
            SCOPED_TRACE(fail);
            r.begin();
            r.gm().current_Status = GS::Game_Failed;
            r.frames(1);
            EXPECT_EQ(Prefs::instance().GetFloat("LevelFailCount"), static_cast<float>(fail));
            // With a video ready, failures 1 and 3 make the offer and failure 2 goes straight to
            // the fail panel.
            bool offer = ready && fail % 2 == 1;
            EXPECT_EQ(r.gm().FreeCoins_Dialogue->activeSelf(), offer);
            EXPECT_EQ(r.gm()._levelFail->activeSelf(), !offer);
            EXPECT_TRUE(r.active("FailedDialogue"));
            r.gm().onRestartClick();
            r.frames(1);
        }
    }
}

// Waits add up from the failure: clicks are still blocked at 0.9 s and free at 1.1 s, and the
// cross is missing at 3.9 s and there at 4.1 s. The time scale is 0 from about 0.85 s, so stages
// on game time would never finish.
TEST(LevelEnd, TheOfferOpensInStagesOnRealTimeWhileTheLevelIsFrozenAndPaysThroughTheVideo) {
    LevelRun r("Level1", /*ads=*/true);
    r.begin();
    r.gm().current_Status = GS::Game_Failed;
    r.frames(1);
    ASSERT_TRUE(r.gm().FreeCoins_Dialogue->activeSelf());
    auto blocked = [&] { return r.gm().FreeCoins_Block_Click->activeSelf(); };
    auto closable = [&] { return r.gm().FreeCoins_Cross->activeSelf(); };
    EXPECT_TRUE(blocked());
    EXPECT_FALSE(closable());
    r.seconds(0.9);
    EXPECT_EQ(r.timeScale(), 0.f);  // frozen after 51 frames
    EXPECT_TRUE(blocked());
    r.seconds(0.2);
    EXPECT_FALSE(blocked());
    EXPECT_FALSE(closable());
    r.seconds(2.8);
    EXPECT_FALSE(closable());
    r.seconds(0.2);
    EXPECT_TRUE(closable());

    r.seconds(2);  // the fail interstitial has closed
    const int before = data_utility::instance->total_cash;
    ASSERT_TRUE(r.click("WatchButton"));
    // `RewardType` tells the finished video what to pay; it must be set while the video plays and
    // empty once paid.
    EXPECT_EQ(data_utility::instance->RewardType, "FreeCoins");
    // The video lasts 15 s, so 17 s leaves room for it to open and close.
    r.seconds(17);  // the video plays to its end and closes
    EXPECT_EQ(data_utility::instance->total_cash, before + 2000);
    EXPECT_EQ(data_utility::instance->RewardType, "");
    EXPECT_FALSE(r.gm().FreeCoins_Dialogue->activeSelf());
    EXPECT_TRUE(r.gm()._levelFail->activeSelf());
    EXPECT_TRUE(ServicesWorld::logged("Logging an Event: videoshow_Level1_for_freecoins"));
}

// A car driven on full gas into the finish board of Level2 (a timed level) from 50 m short of
// it; at `timeoutFrame` the countdown reads 0:0 and fails the level in that frame (-1: never).
struct FinishRace {
    LevelRun r{"Level2"};
    int metFinish = -1;  // the frame the completion ran in
    float boardAt = 0;   // where the car's centre stopped against the board, along the road

    explicit FinishRace(int timeoutFrame) {
        r.begin();
        auto* track = TrackBuilder::current(r.w);
        track::TrackSample at = track->layout().at(track->finishDistance());
        TorqCarControllerV2& car = *r.car();
        car.transform().setPositionAndRotation(at.centre - at.forward * 50.f + Vector3(0, 0.05f, 0),
                                               quat::LookRotation(at.forward));
        Input::system().setKey("up", true);
        for (int f = 1; f <= 60 * 8; ++f) {
            if (f == timeoutFrame) {
                Timer& t = *Timer::timer_instance;
                t.minutes = t.seconds = t.miliseconds = 0;
            }
            r.frames(1);
            if (r.gm().isComplete && metFinish < 0) metFinish = f;
        }
        Input::system().setKey("up", false);
        boardAt = glm::dot(car.transform().position() - at.centre, at.forward);
    }
};

TEST(LevelEnd, TheFirstEndWinsWhenTheCountdownRunsOutFramesAwayFromTheFinish) {
    const FinishRace untimed(-1);
    ASSERT_GT(untimed.metFinish, 20) << "the car reaches the board";
    const int finishFrame = untimed.metFinish;
    const float stopped = untimed.boardAt;
    // lead > 0: the countdown ran out first; 0: both in one frame, where the physics step meets
    // the board before the countdown is read; < 0: the finish came first.
    for (int lead = -3; lead <= 10; ++lead) {
        SCOPED_TRACE("countdown ends " + std::to_string(lead) + " frames before the finish");
        resetLevelStatics();
        FinishRace race(finishFrame - lead);
        Game_Manager& gm = race.r.gm();
        data_utility& store = *data_utility::instance;
        const bool failed = lead > 0;
        EXPECT_EQ(gm.isFail, failed);
        EXPECT_EQ(gm.isComplete, !failed);
        EXPECT_EQ(gm.current_Status, GS::Halt);
        EXPECT_EQ(race.r.active("FailedDialogue"), failed);
        EXPECT_EQ(race.r.active("CompleteDialogue"), !failed);
        EXPECT_EQ(Prefs::instance().GetFloat("LevelFailCount"), failed ? 1.f : 0.f);
        EXPECT_EQ(Prefs::instance().GetFloat("LevelCompleteCount"), failed ? 0.f : 1.f);
        EXPECT_EQ(store.total_cash, failed ? 0 : levelReward("Level2"));
        EXPECT_EQ(store.level3, failed ? 0 : 1);
        EXPECT_EQ(Game_Manager::isLoadingADShow, !failed);
        // In slow motion after the time-out the car still rolled on into the board.
        EXPECT_NEAR(race.boardAt, stopped, 0.3f);
    }
}

}  // namespace
}  // namespace zel::test

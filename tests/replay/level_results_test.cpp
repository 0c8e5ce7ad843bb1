// The results a player sees at a level's end: the finish time against the stored best (marked
// when beaten, the best then kept), the coins the run earned and the put-backs used on the
// complete dialog, how far along the track the car got on the fail dialog; race times as m:ss.cc.
#include "data/best_times.h"
#include "gameplay/level_run.h"
#include "replay/LevelResults.h"
#include "replay/RunRecorder.h"

#include <cmath>

namespace zel::test {
namespace {

TEST(RaceTime, MinutesSecondsAndHundredths) {
    const std::pair<float, const char*> cases[] = {
        {0.f, "0:00.00"},      {0.004f, "0:00.00"},   {0.006f, "0:00.01"}, {9.5f, "0:09.50"},
        {59.994f, "0:59.99"},  {59.996f, "1:00.00"},  {61.25f, "1:01.25"}, {139.16f, "2:19.16"},
        {3600.f, "60:00.00"},  {-3.f, "0:00.00"},     {NAN, "0:00.00"},    {INFINITY, "0:00.00"},
    };
    for (auto [seconds, text] : cases) EXPECT_EQ(best_times::format(seconds), text) << seconds;
}

TEST(RaceTime, RunStatsCountInWords) {
    EXPECT_EQ(runStatsText(10000, 0, 0), "+10,000 coins  \xC2\xB7  0 repositions  \xC2\xB7  0 respawns");
    EXPECT_EQ(runStatsText(40000, 1, 2), "+40,000 coins  \xC2\xB7  1 reposition  \xC2\xB7  2 respawns");
}

// Level1 driven to the finish by the keyboard driver, with `stored` as the best before the run.
struct FinishedLevel1 {
    LevelRun r;
    explicit FinishedLevel1(std::optional<float> stored) {
        for (LevelDriver* d : r.w.findObjectsOfType<LevelDriver>(true)) d->setEnabled(true);
        if (stored) Prefs::instance().SetFloat("BestTime_Level1_Car0", *stored);
        for (int i = 0; i < 90 * 60 && !r.gm().isComplete && !r.gm().isFail; ++i) r.frames(1);
        r.frames(2);
    }
    const RunRecorder::Results& results() { return *r.w.service<RunRecorder>().results(); }
    std::string label(const char* name) { return r.textOf(std::string("Level/Canvas/CompleteDialogue/LevelComplete/Body/Content/") + name); }
    bool shown(const char* name) { return r.active(std::string("Level/Canvas/CompleteDialogue/LevelComplete/Body/Content/") + name); }
};

TEST(LevelResultsPanel, TheFinishIsShownAgainstTheStoredBest) {
    struct Case {
        const char* name;
        std::optional<float> stored;
        bool newBest;
        const char* bestLine;  // "{}": the finish time
    };
    const Case cases[] = {
        {"no best yet", std::nullopt, true, "Your first finish"},
        {"a slower best", 999.f, true, "Previous best 16:39.00"},
        {"a faster best", 1.5f, false, "Best 0:01.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinishedLevel1 run(c.stored);
        ASSERT_TRUE(run.r.gm().isComplete);
        const RunRecorder::Results& res = run.results();
        ASSERT_TRUE(res.complete);
        EXPECT_GT(res.finishTime, 15.f);
        EXPECT_EQ(res.newBest, c.newBest);
        EXPECT_EQ(run.label("FinishTime"), best_times::format(res.finishTime));
        EXPECT_EQ(run.label("BestTime"), c.bestLine);
        EXPECT_EQ(run.shown("NewBest"), c.newBest);
        EXPECT_EQ(run.label("RunStats"), runStatsText(10000, 0, 0));
        // The best kept is the faster of the two.
        const float kept = Prefs::instance().GetFloat("BestTime_Level1_Car0");
        EXPECT_EQ(kept, c.newBest ? res.finishTime : *c.stored);
        EXPECT_EQ(res.coinsEarned, 10000);
    }
}

TEST(LevelResultsPanel, TheFailDialogSaysHowFarTheCarGot) {
    // Off the left edge at the start, the respawn dialog closed; or driven two thirds of the way
    // by the keyboard driver, then given up (the reposition offer closed).
    struct Case {
        double driveFor;  // seconds the keyboard driver drives first
        float least, most;
    };
    const Case cases[] = {{0, 0.f, 0.05f}, {28, 0.4f, 0.95f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driveFor);
        LevelRun r;
        auto drivers = r.w.findObjectsOfType<LevelDriver>(true);
        for (LevelDriver* d : drivers) d->setEnabled(c.driveFor > 0);
        r.begin();
        if (c.driveFor > 0) {
            r.seconds(c.driveFor);
            ASSERT_EQ(r.gm().current_Status, Game_Manager::Game_Play);
            r.gm().hide_RepositionDialogue();
        } else {
            r.w.service<InputSystem>().setKey("up", true);
            r.w.service<InputSystem>().setKey("left", true);
            for (int i = 0; i < 20 * 60 && r.gm().current_Status == Game_Manager::Game_Play; ++i) r.frames(1);
            r.w.service<InputSystem>().setKey("up", false);
            r.w.service<InputSystem>().setKey("left", false);
            ASSERT_EQ(r.gm().current_Status, Game_Manager::Game_Revive) << "the car fell";
            r.back();  // closes the respawn dialog: the level fails
        }
        r.frames(2);
        ASSERT_TRUE(r.gm().isFail);
        const RunRecorder::Results& res = *r.w.service<RunRecorder>().results();
        EXPECT_FALSE(res.complete);
        ASSERT_TRUE(res.distanceShare);
        EXPECT_GE(*res.distanceShare, c.least);
        EXPECT_LE(*res.distanceShare, c.most);
        const int percent = static_cast<int>(std::floor(*res.distanceShare * 100.f));
        EXPECT_EQ(r.textOf("Level/Canvas/FailedDialogue/LevelFail/Body/Content/Distance"),
                  "You got " + std::to_string(percent) + "% of the way to the finish");
        EXPECT_FALSE(Prefs::instance().HasKey("BestTime_Level1_Car0"));
    }
}

}  // namespace
}  // namespace zel::test

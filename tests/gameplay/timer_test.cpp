// The countdown of a timed level on a small hand-made scene: the display, the music speed-up at
// 0:40, the time-out fail, pauses that cost nothing, the restore after a respawn, a missing label.
#include "gameplay/level_run.h"
#include "platform/audio/audio_source.h"
#include "support/temp_assets.h"

namespace zel::test {
namespace {

using GS = Game_Manager::GameStatus;

// Writes a small timed scene, loads it and runs one frame before picking up the timer and the
// music source. Both pointers belong to the loaded scene and are not owned here. The destructor
// resets the statics while the world still exists, as members are destroyed after its body.
struct TimedScene {
    ServicesWorld s;
    TempAssets assets;
    Timer* timer = nullptr;
    AudioSource* music = nullptr;

    explicit TimedScene(bool label = true, const char* start = R"("minutes": 1, "seconds": 0)") {
        resetLevelStatics();
        assets.write("scenes/build.json", R"({"scenes": ["Timed"]})");
        std::string objects = R"({"name": "Game_Manager", "components": [{"type": "Game_Manager"}]},
            {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]},
            {"name": "Countdown", "components": [{"type": "Timer", "fields": {)" + std::string(start) + "}}]}";
        if (label) objects += R"(, {"name": "timer_text", "components": [{"type": "Text"}]})";
        assets.write("scenes/Timed.json", "{\"objects\": [" + objects + "]}");
        s.world.service<SceneManager>().loadBuildTable();
        s.world.service<SceneManager>().loadNow("Timed");
        runHeadlessFrames(s.world, 1);
        timer = Timer::timer_instance.get();
        music = s.world.find("Main Camera")->GetComponent<AudioSource>();
    }
    ~TimedScene() { resetLevelStatics(); }
    Game_Manager& gm() { return *Game_Manager::instance; }
    std::string shown() const { return timer->timer_text ? timer->timer_text->text : ""; }
    void frames(int n) { runHeadlessFrames(s.world, n); }
};

// Seconds are not padded, so five seconds read "1:5". A fraction would be printed as it is, so the
// countdown has to pass whole values.
TEST(LevelTimer, TheDisplayPrintsWholeNumbersWithoutLeadingZeros) {
    EXPECT_EQ(Timer::format(4, 59), "4:59");
    EXPECT_EQ(Timer::format(1, 5), "1:5");
    EXPECT_EQ(Timer::format(0, 40), "0:40");
    EXPECT_EQ(Timer::format(1.5f, 0), "1.5:0");
}

// The first frame already takes a second off the display, so 0:40 comes 19 steps later, at about
// 19 * 60 + 1 = 1141 frames. `frames` runs on through both loops, which puts the time-out near
// 3600.
TEST(LevelTimer, FromOneMinuteItShows059AtOnceSpeedsTheMusicUpAt040AndFailsAt000) {
    TimedScene t;
    ASSERT_TRUE(t.timer && t.gm().isTimeBased);
    t.gm().remove_comp();  // play begins: the countdown starts from its start value
    EXPECT_EQ(t.gm().start_min, 1);
    t.frames(1);
    EXPECT_EQ(t.shown(), "0:59");
    int frames = 1;
    while (t.shown() != "0:40" && frames < 60 * 30) {
        EXPECT_EQ(t.music->pitch, 1.f);
        t.frames(1);
        ++frames;
    }
    EXPECT_NEAR(frames, 19 * 60 + 1, 2);
    EXPECT_EQ(t.music->pitch, 1.5f);
    while (t.gm().current_Status == GS::Game_Play && frames < 60 * 70) {
        t.frames(1);
        ++frames;
    }
    EXPECT_NEAR(frames, 60 * 60, 3);
    EXPECT_EQ(t.shown(), "0:0");
    EXPECT_EQ(t.gm().current_Status, GS::Game_Failed);
    // The timer only sets the status; the fail sequence runs a frame later, stops the countdown
    // and returns the music to normal speed.
    t.frames(1);
    EXPECT_TRUE(t.gm().isFail);
    EXPECT_EQ(t.music->pitch, 1.f);
    EXPECT_FALSE(t.gm().isCount_Down);
}

// The display adds up only if the pause is free: 10 s and 40 s of play take 1:00 down to 0:10,
// while the 20 s between them count for nothing.
TEST(LevelTimer, PausesCostNoTimeAndARespawnRestoresTheStartButKeepsTheFastMusic) {
    TimedScene t;
    t.gm().remove_comp();
    t.frames(60 * 10);
    std::string before = t.shown();
    t.gm().onPauseClick();
    t.frames(60 * 20);
    EXPECT_EQ(t.shown(), before);
    t.gm().onResumeClick();
    t.frames(60 * 40);  // 0:10 left, music fast
    EXPECT_EQ(t.shown(), "0:10");
    ASSERT_EQ(t.music->pitch, 1.5f);
    t.gm().reset_time();
    t.frames(1);
    EXPECT_EQ(t.shown(), "1:0");  // the start value; the running second finishes first
    // The second already under way has to finish before the restored value counts down.
    t.frames(60);
    EXPECT_EQ(t.shown(), "0:59");
    EXPECT_EQ(t.music->pitch, 1.5f);
}

// A missing label stops the countdown instead of letting it run unseen and fail the player without
// warning.
TEST(LevelTimer, WithoutItsLabelTheCountdownStopsAtOnceAndNeverFails) {
    TimedScene t(/*label=*/false);
    t.gm().remove_comp();
    t.frames(1);
    EXPECT_FALSE(t.gm().isCount_Down);
    EXPECT_TRUE(ServicesWorld::logged("timer_text not Found!"));
    // Ten seconds more than the start value, so a countdown still running would have failed the
    // level by now.
    t.frames(60 * 70);
    EXPECT_EQ(t.gm().current_Status, GS::Game_Play);
}

// Leaves out the minutes field, so the timer's own default applies: 4:59 after one frame means it
// started from 5:0.
TEST(LevelTimer, WithoutAStartValueItRunsFiveMinutes) {
    TimedScene t(true, R"("seconds": 0)");
    t.gm().remove_comp();
    t.frames(1);
    EXPECT_EQ(t.shown(), "4:59");
}

}  // namespace
}  // namespace zel::test

// The app's trips to the background and back, and the low-memory warning, on hand-made worlds.
#include "platform/app/lifecycle.h"

#include <gtest/gtest.h>

#include "platform/app/frame.h"
#include "platform/app/scenario.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/log/log.h"
#include "platform/sdk/sdk.h"
#include "platform/store/prefs.h"
#include "platform/store/temp_dir.h"

#include <map>
#include <stdexcept>

namespace zel {
namespace {

// Writes down what it hears; may throw, or write a setting on its way to the background.
class PauseProbe : public Component {
public:
    std::vector<bool> heard;
    bool throws = false;
    std::string settingOnPause;
    void onApplicationPause(bool paused) override {
        // Throws before anything is noted down, so a failing probe leaves `heard` empty.
        if (throws) throw std::runtime_error("probe failed");
        heard.push_back(paused);
        // The write happens inside the callback, so it reaches the disk only if the stores are
        // committed after the components have been told.
        if (paused && !settingOnPause.empty()) Prefs::instance().SetInt(settingOnPause, 1);
    }
};

class AppLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setPrint(false);
        log::setCapture(true);
        log::clearCaptured();
    }
    void TearDown() override {
        log::setCapture(false);
        log::setPrint(true);
    }
    bool logged(log::Level level, const std::string& part) const {
        for (const auto& l : log::captured())
            if (l.level == level && l.text.find(part) != std::string::npos) return true;
        return false;
    }
    PauseProbe& probe(const char* name) { return w.createObject(name).AddComponent<PauseProbe>(); }
    World w;
    // Members are built in this order: the scope and the service reference below both need `w` to
    // exist already.
    World::Scope scope{w};
    AppLifecycle& life = w.service<AppLifecycle>();
};

TEST_F(AppLifecycleTest, ActiveComponentsHearEachChangeOnceAndAFailingOneDoesNotStopTheOthers) {
    PauseProbe& failing = probe("Failing");
    failing.throws = true;
    PauseProbe& live = probe("Live");
    PauseProbe& disabled = probe("Disabled");
    // A disabled component and a component on an inactive object are the two ways of being
    // inactive, and neither may hear the change.
    disabled.setEnabled(false);
    PauseProbe& hidden = probe("Hidden");
    hidden.gameObject().SetActive(false);

    life.enterBackground();
    life.enterBackground();  // a minimised window also loses the focus: one change
    EXPECT_TRUE(life.inBackground());
    EXPECT_EQ(live.heard, std::vector<bool>{true});
    EXPECT_TRUE(logged(log::Level::Error, "onApplicationPause")) << "the guard names the callback";
    EXPECT_TRUE(logged(log::Level::Error, "Failing"));

    life.enterForeground();
    life.enterForeground();
    EXPECT_FALSE(life.inBackground());
    EXPECT_EQ(live.heard, (std::vector<bool>{true, false}));
    EXPECT_TRUE(disabled.heard.empty());
    EXPECT_TRUE(hidden.heard.empty());
    // Counts changes of state, not calls: each handler was called twice above.
    EXPECT_EQ(life.backgrounds(), 1);
    EXPECT_EQ(life.foregrounds(), 1);
}

TEST_F(AppLifecycleTest, TheStoresAreOnDiskWhenTheBackgroundHandlerReturns) {
    test::TempDir dir;
    Prefs& prefs = Prefs::instance();
    // This opens the process-wide store on a file in `dir`, so it is closed at the end of the
    // test, before the directory object goes out of scope.
    ASSERT_TRUE(prefs.open(dir / "prefs.sqlite"));
    auto& services = w.service<sdk::Sdk>();
    services.setAnalytics(std::make_unique<sdk::LocalAnalytics>(dir / "analytics.sqlite"));
    // Written this frame, so far only queued.
    prefs.SetInt("LevelPlayed", 7);
    services.analytics().LogEvent("level_start");
    services.analytics().LogEvent("level_fail");
    probe("Writer").settingOnPause = "SFX";

    life.enterBackground();

    // A second store object on the same file sees only what was committed, not the values the
    // first one holds in memory.
    Prefs reader;
    ASSERT_TRUE(reader.open(dir / "prefs.sqlite"));
    EXPECT_EQ(reader.GetInt("LevelPlayed"), 7);
    EXPECT_EQ(reader.GetInt("SFX"), 1) << "what components write on their way out is committed too";
    reader.close();
    EXPECT_EQ(services.localAnalytics()->rowsWritten(), 2);
    prefs.close();
}

// A device that only remembers whether each voice plays.
struct PlayingDevice : AudioDevice {
    // Shared, so a test can go on watching the voices after the device itself has been moved into
    // the AudioSystem.
    std::shared_ptr<std::map<VoiceId, bool>> playing = std::make_shared<std::map<VoiceId, bool>>();
    VoiceId next = 0;
    // The comma runs the assignment first and then returns the new id. Ids start at 1, so 0 is not
    // given to a voice.
    VoiceId createVoice(const AudioClip&) override { return (*playing)[++next] = false, next; }
    // Erasing the entry makes the size of the map the number of live voices, which the music test
    // relies on.
    void destroyVoice(VoiceId id) override { playing->erase(id); }
    void setGain(VoiceId, float) override {}
    void setPitch(VoiceId, float) override {}
    void setPosition(VoiceId, const Vector3&) override {}
    void setLoop(VoiceId, bool) override {}
    void seek(VoiceId, double) override {}
    void play(VoiceId id) override { (*playing)[id] = true; }
    void pause(VoiceId id) override { (*playing)[id] = false; }
    void stop(VoiceId id) override { (*playing)[id] = false; }
};

TEST_F(AppLifecycleTest, MusicHoldsInTheBackgroundAndGoesOnWhenTheAppComesBack) {
    auto device = std::make_unique<PlayingDevice>();
    // Taken before the move below, which leaves `device` empty.
    auto playing = device->playing;
    w.service<AudioSystem>().setDevice(std::move(device));
    w.createObject("MainCamera").AddComponent<AudioListener>();
    auto& music = w.createObject("Music").AddComponent<AudioSource>();
    music.clip = AudioClip::create("music", 30.0, 22050, 1);
    music.loop = true;
    music.Play();
    runHeadlessFrames(w, 30);
    ASSERT_EQ(playing->size(), 1u);
    EXPECT_TRUE(playing->begin()->second);
    const float before = music.time();

    // The pause button's click on the way out is not heard on the way back.
    music.PlayOneShot(AudioClip::create("click", 0.2, 22050, 1));
    life.enterBackground();
    // With the click's voice destroyed, the one entry left is the music, so begin() in the next
    // check can only mean that voice.
    ASSERT_EQ(playing->size(), 1u) << "the one-shot ended";
    EXPECT_FALSE(playing->begin()->second) << "paused before the handler returns, not at the next frame";
    runHeadlessFrames(w, 60);
    // Sixty frames are one second, so music that had run on would be a full second ahead of
    // `before`.
    EXPECT_FLOAT_EQ(music.time(), before);
    EXPECT_TRUE(music.isPlaying()) << "held, not stopped";

    life.enterForeground();
    runHeadlessFrames(w, 30);
    EXPECT_TRUE(playing->begin()->second);
    // Thirty frames at 1/60 s are 0.5 s, and the tolerance is a little over one frame (0.0167 s).
    EXPECT_NEAR(music.time(), before + 0.5f, 0.02f);
}

TEST_F(AppLifecycleTest, TheAudioDeviceIdlesInTheBackgroundAndAnotherSetThereIdlesToo) {
    AudioSystem& audio = w.service<AudioSystem>();
    audio.setDevice(std::make_unique<PlayingDevice>());
    EXPECT_FALSE(audio.device().outputPaused());
    life.enterBackground();
    EXPECT_TRUE(audio.device().outputPaused()) << "before the handler returns";
    audio.setDevice(std::make_unique<PlayingDevice>());  // an output opened while away
    // A newly set device is not paused in the foreground, as the first check shows, so the
    // AudioSystem has to pass its background state on to the replacement.
    EXPECT_TRUE(audio.device().outputPaused());
    life.enterForeground();
    EXPECT_FALSE(audio.device().outputPaused());
}

TEST_F(AppLifecycleTest, TheGamesOwnSoundPauseOutlastsATripToTheBackground) {
    w.createObject("MainCamera").AddComponent<AudioListener>();
    AudioListener::setPause(true);
    life.enterBackground();
    life.enterForeground();
    // Coming back ends only the hold that the background put on the sound; the flag the game set
    // itself has to survive.
    EXPECT_TRUE(AudioListener::pause());
    AudioListener::setPause(false);
}

TEST_F(AppLifecycleTest, LowMemoryDropsEveryRegisteredCacheAndSaysWhat) {
    int drops = 0;
    // Returns 3 as the number of things dropped, which the log line shows in brackets, after
    // counting the call. The lambda refers to the local `drops`, so it must be unregistered before
    // the test returns.
    const int handle = AppLifecycle::addCache("test meshes", [&]() -> long { return ++drops, 3; });
    life.lowMemory();
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(life.lowMemoryWarnings(), 1);
    EXPECT_TRUE(logged(log::Level::Warning, "test meshes (3)"));
    EXPECT_TRUE(logged(log::Level::Warning, "audio clips")) << "the runtime's own caches go too";
    AppLifecycle::removeCache(handle);
    life.lowMemory();
    // Still 1: the second warning no longer reaches the removed cache.
    EXPECT_EQ(drops, 1);
}

TEST_F(AppLifecycleTest, ScenarioActionsSendTheAppAwayAndBack) {
    PauseProbe& p = probe("Probe");
    ScenarioPlayer player(parseScenario("0.5 background\n1.0 lowmemory\n1.5 foreground\n", "trip.scenario"));
    FrameHooks hooks;
    // Actions fall due by the frame's realtime, so the times in the scenario map directly to frame
    // numbers.
    hooks.input = [&](World& world) { player.apply(world, world.time().realtime); };
    std::vector<std::pair<int, bool>> seen;  // frame, in the background
    for (int i = 0; i < 120; ++i) {
        // frameCount has not been raised yet, so the +1 gives this frame's own time: frame 30 runs
        // at 30/60 = 0.5 s and frame 90 at 1.5 s.
        runFrame(w, 1.0 / 60, static_cast<double>(w.time().frameCount + 1) / 60, &hooks);
        // Notes the first frame and then only the frames where the state flips, so three entries
        // describe all 120 frames.
        if (seen.empty() || seen.back().second != life.inBackground())
            seen.emplace_back(static_cast<int>(w.time().frameCount), life.inBackground());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{1, false}, {30, true}, {90, false}}));
    EXPECT_EQ(p.heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(life.lowMemoryWarnings(), 1);
}

TEST(AppLifecycleScenario, ActionsTakeNoArguments) {
    for (const char* bad : {"1 background now\n", "1 foreground 2\n", "1 lowmemory x\n"}) {
        SCOPED_TRACE(bad);
        try {
            parseScenario(bad, "s.txt");
            // Reached only when the line was accepted. It does not end the test, so the remaining
            // lines are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& e) {
            EXPECT_NE(std::string(e.what()).find("s.txt:1: "), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace zel

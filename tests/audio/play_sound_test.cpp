// The sound player's rules: the switches over music and ambient sources, the cues, effects and
// the boost volume, and the preference toggles.
#include "audio/PlaySound.h"
#include "data/data_utility.h"
#include "data/prefs_keys.h"
#include "platform/app/frame.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_system.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/store/prefs.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// Members are built in this order and destroyed in reverse, so the scope must follow the world it
// refers to. The two previous paths are read here, before SetUp points both settings elsewhere.
struct SoundPlayer : ::testing::Test {
    test::TempDir data;
    std::filesystem::path previousAssets = assetsDir(), previousData = persistentDataPath();
    World world;
    World::Scope scope{world};
    data_utility* store = nullptr;
    PlaySound* player = nullptr;
    AudioSource *music = nullptr, *wind = nullptr;
    Camera* cam = nullptr;

    void SetUp() override {
        log::setPrint(false);
        log::setCapture(true);
        // missing() counts captured lines, so lines left by an earlier test have to go first.
        log::clearCaptured();
        setAssetsDir(ZEL_SOURCE_ASSETS);
        setPersistentDataPath(data.path);
        // The preferences are one instance for the whole process, so values written by an earlier
        // test would otherwise carry over.
        Prefs::instance().DeleteAll();
        store = &world.createObject("data_utility").AddComponent<data_utility>();
        auto& camGo = world.createObject("Cam");
        cam = &camGo.AddComponent<Camera>();
        camGo.AddComponent<AudioListener>();
        music = source("Music", "music/menu");
        wind = source("Wind", "ambient/wind");
    }
    // The paths and the log switches outlive the fixture, so they are put back for the tests that
    // follow.
    void TearDown() override {
        setAssetsDir(previousAssets);
        setPersistentDataPath(previousData);
        log::setCapture(false);
        log::setPrint(true);
    }
    AudioSource* source(const char* name, const char* clip) {
        auto& s = world.createObject(name).AddComponent<AudioSource>();
        s.clip = AudioClip::load(clip);
        s.loop = true;
        // The source stays silent by itself, so a playing source in a test shows that the sound
        // player started it.
        s.playOnAwake = false;
        return &s;
    }
    // A sound player as a scene sets it up, started on the next frame.
    PlaySound& start(int musicSwitch, int soundSwitch) {
        // The switches are in the store before the player awakens, so its first pass over the
        // sources already sees them.
        store->music = musicSwitch;
        store->sound = soundSwitch;
        // The object is created without being awakened, because the player's camera, lists and
        // clip must be in place before its start code runs.
        auto& go = world.createObject("SoundPlayer", nullptr, false);
        player = &go.AddComponent<PlaySound>();
        go.AddComponent<AudioSource>().playOnAwake = false;
        player->audio_listner_camera = cam;
        player->awakeAudioSources = {music, Ref<AudioSource>()};  // a missing element is skipped
        player->awakeSoundSources = {wind};
        player->buttonClickSound = AudioClip::load("ui/click");
        world.awaken(go);
        runHeadlessFrames(world, 1);
        return *player;
    }
    // Counts the player's warning by its exact text. The count runs on through a test, so each
    // expectation is a total and not the number since the last call.
    static int missing() {
        int n = 0;
        for (auto& l : log::captured()) n += l.text == "Audio Clip Or AudioListner Missing!";
        return n;
    }
};

TEST_F(SoundPlayer, SwitchesGovernMusicAndAmbience) {
    PlaySound& ps = start(0, 1);
    EXPECT_EQ(PlaySound::instance.get(), &ps);
    EXPECT_FALSE(music->isPlaying()) << "music off at start";
    EXPECT_TRUE(wind->isPlaying());
    store->music = 1;
    ps.BgMusicCheck();
    EXPECT_TRUE(music->isPlaying());
    // Lets playback move well past its beginning, so that a restart would show as a jump back in
    // time().
    runHeadlessFrames(world, 30);
    const float at = music->time();
    ps.BgMusicCheck();
    EXPECT_NEAR(music->time(), at, 1e-4) << "re-applying the switch does not restart the music";
    store->music = 0;
    ps.BgMusicCheck();
    // Switching off pauses the source; the checks ask for isPaused, not merely for silence.
    EXPECT_TRUE(music->isPaused());
    store->sound = 0;
    ps.soundCheck();
    EXPECT_TRUE(wind->isPaused());
    // Called with the music already paused, which must not log the missing clip warning either.
    ps.PauseBgMusic();
    EXPECT_EQ(missing(), 0);
}

TEST_F(SoundPlayer, CuesFollowTheSoundSwitch) {
    PlaySound& ps = start(1, 1);
    ps.PlayButtonSound();
    EXPECT_EQ(ps.cuesPlayed().at("ui/click"), 1);
    ps.PlayWhooshSound();  // no clip set for it
    EXPECT_EQ(missing(), 1);
    store->sound = 0;
    // The switch has to be looked at before the clip: with sound off, even an unset clip gives no
    // warning, so the total stays at 1.
    ps.buttonClickSound = nullptr;
    ps.PlayButtonSound();
    ps.PlayWhooshSound();
    EXPECT_EQ(missing(), 1) << "sound off: no sound and no warning, clip or not";
    // at() throws for a clip that was never counted, so a lost entry fails the test instead of
    // reading as 0.
    EXPECT_EQ(ps.cuesPlayed().at("ui/click"), 1);
    store->sound = 1;
    // The clip is valid again and sound is on, so the one new warning can come only from the
    // missing camera.
    ps.audio_listner_camera.reset();
    ps.buttonClickSound = AudioClip::load("ui/click");
    ps.PlayButtonSound();
    EXPECT_EQ(missing(), 2) << "no listening camera";
}

TEST_F(SoundPlayer, EffectsAndTheBoostVolume) {
    PlaySound& ps = start(1, 1);
    AudioSource* fx = source("Fx", "ui/reward");
    // With the last argument true the source loops its own "ui/reward", and "ui/fail" is ignored.
    // With false, the given clip is played as a one-shot.
    PlaySound::PlayEffect(fx, AudioClip::load("ui/fail"), 0.3f, true);
    EXPECT_TRUE(fx->isPlaying()) << "a loop plays the source's own clip";
    EXPECT_EQ(fx->oneShotCount(), 0) << "the given clip is not used";
    fx->Stop();
    PlaySound::PlayOneShot(fx, AudioClip::load("ui/fail"), 0.3f, false);
    EXPECT_EQ(fx->oneShotCount(), 1);
    // With the source's own clip cleared as well, there is nothing left to fall back on, and the
    // count stays at 1.
    fx->clip = nullptr;
    PlaySound::PlayEffect(fx, nullptr, 1.f, false);
    EXPECT_EQ(fx->oneShotCount(), 1) << "no clip at all: nothing";
    store->sound = 0;
    PlaySound::PlayEffect(fx, AudioClip::load("ui/fail"), 1.f, false);
    EXPECT_EQ(fx->oneShotCount(), 1);

    store->sound = 1;
    ps.off_boost_sound();
    // The fixture never assigns NosSound, so the player must have filled it in itself by now.
    EXPECT_EQ(ps.NosSound->volume, 0.f);
    ps.play_boost_sound();
    EXPECT_EQ(ps.NosSound->volume, 1.f);
    // Volume goes back to 0 first; left at 1 from the step before, the last check could not tell
    // whether the call had raised it.
    ps.off_boost_sound();
    store->sound = 0;
    ps.play_boost_sound();
    EXPECT_EQ(ps.NosSound->volume, 0.f) << "sound off leaves the boost where it was";
}

TEST_F(SoundPlayer, ToggleSettingsWriteTheSameValueUntilARestart) {
    // Both values are set before the component's first frame, which copies them into the static
    // fields checked below.
    store->sound = 1;
    store->music = 0;
    auto& go = world.createObject("Settings");
    go.AddComponent<AudioSetting>();
    runHeadlessFrames(world, 1);
    EXPECT_EQ(AudioSetting::soundEffects, 1);
    EXPECT_EQ(AudioSetting::background, 0);
    // Each toggle writes the opposite of the value held in its static field and leaves that field
    // as it was. Sound held at 1 therefore gives 0 on both calls, and music held at 0 gives 1.
    EXPECT_EQ(AudioSetting::ToggleSaveSoundEffectsSettings(), 0);
    EXPECT_EQ(AudioSetting::ToggleSaveSoundEffectsSettings(), 0);
    EXPECT_EQ(AudioSetting::ToggleSaveBackgroundSoundSettings(), 1);
    EXPECT_EQ(Prefs::instance().GetInt(prefs_keys::BackgroundSound), 1);
}

}  // namespace
}  // namespace zel

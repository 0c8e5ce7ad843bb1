/*
 * Checks how audio sources keep time, loudness and voices by stepping a small world and comparing
 * the results with values worked out by hand. source() makes a silent speaker, the test plays or
 * changes it, and frames() moves the clocks on and runs the audio system around the game's own
 * phases. The device test instead builds its own world and gives it a RecordingDevice. That device
 * writes what it is told into a shared DeviceLog, which can still be read once the world is gone.
 */
#include "platform/audio/audio_source.h"

#include <gtest/gtest.h>

#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_system.h"
#include "platform/log/log.h"

#include <map>

namespace zel {
namespace {

constexpr float kDt = 1.f / 60.f;
constexpr float kTol = 1e-4f;

// What a device was told, kept outside it so that it outlives the world.
struct DeviceLog {
    struct Voice {
        std::string clip;
        bool alive = true, playing = false, loop = false;
        float gain = -1, pitch = -1;
        double seekedTo = -1;
        Vector3 position{0.f};
    };
    // Dead voices stay in the map with alive set to false, so a late call on one can be noticed.
    // Map nodes do not move, so a Voice pointer held by a test stays good while other voices are
    // added.
    std::map<VoiceId, Voice> voices;
    VoiceId next = 0;
    int live() const {
        int n = 0;
        for (auto& [id, v] : voices) n += v.alive ? 1 : 0;
        return n;
    }
    // The one live voice playing `clip`; fails the test when there is not exactly one.
    const Voice* liveVoiceOf(const std::string& clip) const {
        const Voice* found = nullptr;
        for (auto& [id, v] : voices) {
            if (!v.alive || v.clip != clip) continue;
            // A second match gives null as well, so a clip that got two voices fails the caller's
            // check just as a missing voice does.
            if (found) return nullptr;
            found = &v;
        }
        return found;
    }
};

struct RecordingDevice : AudioDevice {
    std::shared_ptr<DeviceLog> log;
    explicit RecordingDevice(std::shared_ptr<DeviceLog> l) : log(std::move(l)) {}
    // The calls below go through here, so using an unknown or destroyed id, a second destroyVoice
    // included, fails the test. The dummy takes the write so that the test can run on.
    DeviceLog::Voice& at(VoiceId id) {
        auto it = log->voices.find(id);
        if (it == log->voices.end() || !it->second.alive) {
            ADD_FAILURE() << "voice " << id << " used while not alive";
            static DeviceLog::Voice dummy;
            return dummy;
        }
        return it->second;
    }
    VoiceId createVoice(const AudioClip& clip) override {
        // The counter lives in the log and not in the device, so a second device writing to the
        // same log cannot reuse the id of a dead voice.
        VoiceId id = ++log->next;
        log->voices[id].clip = clip.name();
        return id;
    }
    void destroyVoice(VoiceId id) override { at(id).alive = false; }
    void setGain(VoiceId id, float g) override { at(id).gain = g; }
    void setPitch(VoiceId id, float p) override { at(id).pitch = p; }
    void setPosition(VoiceId id, const Vector3& p) override { at(id).position = p; }
    void setLoop(VoiceId id, bool l) override { at(id).loop = l; }
    void seek(VoiceId id, double s) override { at(id).seekedTo = s; }
    void play(VoiceId id) override { at(id).playing = true; }
    void pause(VoiceId id) override { at(id).playing = false; }
    void stop(VoiceId id) override { at(id).playing = false; }
};

// A hand-made world with a listener at the origin, driven frame by frame as the frame loop does.
class AudioTest : public ::testing::Test {
protected:
    World world;
    // Members are initialised in the order they are declared, so the world must stay above the
    // references taken from it, and ears above listener.
    AudioSystem& audio = world.service<AudioSystem>();
    GameObject& ears = world.createObject("Camera");
    AudioListener& listener = ears.AddComponent<AudioListener>();
    AudioClipPtr twoSeconds = AudioClip::create("two", 2.0, 44100, 2);
    AudioClipPtr oneSecond = AudioClip::create("one", 1.0, 44100, 1);
    // A quarter of a second is 15 frames of kDt. Tests look after 14 and after 16 frames, as on
    // the 15th the rounding of the summed steps would decide.
    AudioClipPtr blip = AudioClip::create("blip", 0.25, 22050, 1);

    void SetUp() override { log::setPrint(false); }
    void TearDown() override { log::setPrint(true); }

    // The clocks move first, so that whatever runs after them sees the new time. Only deltaTime
    // and time follow timeScale: at scale 3 a step is 0.05 s of game time but still 1/60 s of
    // unscaled time.
    void frames(int n = 1, float dt = kDt) {
        for (int i = 0; i < n; ++i) {
            TimeState& t = world.time();
            ++t.frameCount;
            t.unscaledDeltaTime = dt;
            t.deltaTime = dt * t.timeScale;
            t.time += t.deltaTime;
            t.unscaledTime += dt;
            t.realtime += dt;
            // The audio system's start comes before the game code and its end after the late
            // update, so what game code changed during the frame is in place when onFrameEnd runs.
            audio.onFrameStart();
            world.runStarts();
            world.runUpdate();
            world.scheduler().runDelayedCalls();
            world.scheduler().resumeRoutines();
            world.runLateUpdate();
            audio.onFrameEnd();
            world.endFrame();
        }
    }

    AudioSource& source(AudioClipPtr clip, Vector3 at = Vector3(0.f), const char* name = "Speaker") {
        GameObject& go = world.createObject(name);
        go.transform().setPosition(at);
        // AddComponent enables the source while it has no clip yet, so play-on-awake finds nothing
        // to play and the tests begin in silence.
        auto& s = go.AddComponent<AudioSource>();
        s.clip = std::move(clip);
        return s;
    }
};

TEST_F(AudioTest, PlayPauseUnPauseStopKeepTheBooks) {
    AudioSource& s = source(twoSeconds);
    EXPECT_FALSE(s.isPlaying()) << "the clip was set after the source was enabled";
    s.Play();
    EXPECT_TRUE(s.isPlaying());
    frames(30);
    EXPECT_NEAR(s.time(), 0.5f, kTol);
    EXPECT_EQ(s.timeSamples(), std::llround(0.5 * 44100));

    s.Pause();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(s.isPaused());
    frames(30);
    EXPECT_NEAR(s.time(), 0.5f, kTol) << "pausing keeps the position";

    s.UnPause();
    frames(15);
    EXPECT_NEAR(s.time(), 0.75f, kTol);

    s.Stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.f) << "stop rewinds";
    frames(5);
    EXPECT_EQ(s.time(), 0.f);

    s.Play();
    frames(6);
    EXPECT_NEAR(s.time(), 0.1f, kTol);
    s.Play();
    EXPECT_EQ(s.time(), 0.f) << "playing again restarts";
}

TEST_F(AudioTest, ClipEndStopsOrLoops) {
    struct Case {
        bool loop;
        bool playing;
        float time;
    } cases[] = {{false, false, 0.f}, {true, true, 70.f / 60.f - 1.f}};
    for (const Case& c : cases) {
        AudioSource& s = source(oneSecond);
        s.loop = c.loop;
        s.Play();
        // 70 frames are 1.1667 s, past the end of the one-second clip. Without loop the source is
        // over and back at 0; with loop it has wrapped once and stands at 0.1667 s.
        frames(70);
        EXPECT_EQ(s.isPlaying(), c.playing) << "loop " << c.loop;
        EXPECT_NEAR(s.time(), c.time, kTol) << "loop " << c.loop;
    }
}

TEST_F(AudioTest, PositionRunsOnRealTimeTimesPitch) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pitch is held between 0 and 3, and NaN counts as 1: at pitch 5, 30 frames give 0.5 s times 3
    // = 1.5 s, and at pitch -1 the position stays at 0. Time scales 0 and 3 change nothing, as the
    // position follows unscaled time.
    struct Case {
        float pitch, timeScale;
        bool listenerPaused;
        float after30;
    } cases[] = {
        {1.f, 1.f, false, 0.5f},  {1.5f, 1.f, false, 0.75f}, {0.5f, 1.f, false, 0.25f},
        {1.f, 0.f, false, 0.5f},  {1.f, 3.f, false, 0.5f},   {5.f, 1.f, false, 1.5f},
        {-1.f, 1.f, false, 0.f},  {nan, 1.f, false, 0.5f},   {1.f, 1.f, true, 0.f},
    };
    for (const Case& c : cases) {
        AudioSource& s = source(twoSeconds);
        s.pitch = c.pitch;
        world.time().timeScale = c.timeScale;
        AudioListener::setPause(c.listenerPaused);
        s.Play();
        frames(30);
        EXPECT_NEAR(s.time(), c.after30, kTol) << "pitch " << c.pitch << " scale " << c.timeScale;
        // The pause is set on the class and not on one source, so left on it would hold the next
        // case too.
        AudioListener::setPause(false);
        world.destroy(s.gameObject());
    }
}

TEST_F(AudioTest, TimeIsSettableAndClamped) {
    AudioSource& s = source(oneSecond);
    s.setTime(0.5f);
    EXPECT_FLOAT_EQ(s.time(), 0.5f);
    s.Play();
    frames(6);
    EXPECT_NEAR(s.time(), 0.6f, kTol) << "played from the set time";
    s.setTime(0.2f);
    frames(6);
    EXPECT_NEAR(s.time(), 0.3f, kTol) << "seeked while playing";
    // NaN is ignored and the position stays. Values out of range go to the nearer end: -4 gives 0,
    // and 7 gives the clip's length of 1 s.
    s.setTime(NAN);
    EXPECT_NEAR(s.time(), 0.3f, kTol);
    s.setTime(-4.f);
    EXPECT_EQ(s.time(), 0.f);
    s.setTime(7.f);
    EXPECT_FLOAT_EQ(s.time(), 1.f);
    frames();
    EXPECT_FALSE(s.isPlaying()) << "set to the end: over";

    AudioSource& none = source(nullptr, {}, "Empty");
    none.setTime(0.5f);
    EXPECT_EQ(none.time(), 0.f);
}

TEST_F(AudioTest, OneShotsLayerAndEndOnTheirOwn) {
    AudioSource& s = source(twoSeconds);
    s.PlayOneShot(blip, 0.5f);
    s.PlayOneShot(blip);
    EXPECT_TRUE(s.isPlaying()) << "one-shots count as playing";
    EXPECT_EQ(s.oneShotCount(), 2);
    frames(14);
    EXPECT_EQ(s.oneShotCount(), 2);
    frames(2);
    EXPECT_EQ(s.oneShotCount(), 0);
    EXPECT_FALSE(s.isPlaying());

    s.Play();
    s.PlayOneShot(blip);
    s.Pause();
    frames(30);
    EXPECT_EQ(s.oneShotCount(), 1) << "pause holds one-shots too";
    s.UnPause();
    // The pause used up none of the one-shot's 0.25 s, so it needs 16 more frames to end. By then
    // the two-second clip has only reached about 0.27 s.
    frames(16);
    EXPECT_EQ(s.oneShotCount(), 0);
    EXPECT_TRUE(s.isPlaying()) << "the clip goes on";
    s.PlayOneShot(blip);
    s.Stop();
    EXPECT_EQ(s.oneShotCount(), 0) << "stop ends one-shots";
    s.PlayOneShot(nullptr);
    EXPECT_EQ(s.oneShotCount(), 0);
}

TEST_F(AudioTest, ClipAtPointCleansUpWhenItsSoundIsOver) {
    struct Case {
        float timeScale;
        int pausedFrames;
    } cases[] = {{1.f, 0}, {0.f, 0}, {4.f, 0}, {1.f, 90}};
    for (const Case& c : cases) {
        world.time().timeScale = c.timeScale;
        GameObject* go = AudioSource::PlayClipAtPoint(blip, {3, 0, 4}, 0.5f);
        ASSERT_TRUE(go);
        // The object is destroyed inside frames(), which leaves go dangling. The Ref turns false
        // instead, so it can still be asked afterwards.
        Ref<GameObject> ref(go);
        auto* s = go->GetComponent<AudioSource>();
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->isPlaying());
        EXPECT_EQ(go->transform().position(), Vector3(3, 0, 4));
        EXPECT_EQ(s->spatialBlend, 1.f);
        EXPECT_FLOAT_EQ(s->effectiveGain(), 0.5f * 1.f / 5.f);
        // 90 frames are 1.5 s, six times the blip. The object must outlast them, and the counts of
        // 14 and 2 frames below still hold because the pause uses up none of the clip.
        if (c.pausedFrames) {
            AudioListener::setPause(true);
            frames(c.pausedFrames);
            EXPECT_TRUE(ref) << "a paused listener holds it";
            AudioListener::setPause(false);
        }
        frames(14);
        EXPECT_TRUE(ref) << "time scale " << c.timeScale;
        frames(2);
        EXPECT_FALSE(ref) << "time scale " << c.timeScale;
    }
    EXPECT_EQ(AudioSource::PlayClipAtPoint(nullptr, {}), nullptr);
    EXPECT_EQ(audio.sources().size(), 0u);
}

TEST_F(AudioTest, GainFallsWithDistanceAndScalesWithTheListener) {
    struct Case {
        float blend, minD, maxD, distance, listenerVolume, volume, gain;
    } cases[] = {
        {0.f, 1, 500, 100, 1, 1, 1.f},         // 2D: distance does not matter
        {1.f, 2, 500, 1.5f, 1, 1, 1.f},        // inside minDistance: full gain
        {1.f, 1, 500, 4, 1, 1, 0.25f},         // inverse distance
        {1.f, 1, 10, 100, 1, 1, 0.1f},         // no further fall beyond maxDistance
        {0.5f, 1, 500, 4, 1, 1, 0.625f},       // half 3D
        {1.f, 1, 500, 2, 0.5f, 0.8f, 0.2f},    // volume × listener volume × attenuation
        {0.f, 1, 500, 0, 0.25f, 3.f, 0.25f},   // volume clamped to 1
        {1.f, 0, 500, 3, 1, 1, 0.f},           // no minDistance: nothing beyond the listener
        {1.f, 5, 2, 3, 1, 1, 1.f},             // maxDistance below minDistance acts as minDistance
    };
    // The expected gains come from minDistance divided by the distance, with the distance held
    // between the two limits, and blend mixes that with 1: blend 0.5 at distance 4 gives 0.5 * 1 +
    // 0.5 * 0.25 = 0.625. No frame runs here, so effectiveGain has to work from the current fields
    // and positions.
    for (const Case& c : cases) {
        AudioSource& s = source(oneSecond, {0, 0, c.distance});
        s.spatialBlend = c.blend;
        s.minDistance = c.minD;
        s.maxDistance = c.maxD;
        s.volume = c.volume;
        AudioListener::setVolume(c.listenerVolume);
        EXPECT_NEAR(s.effectiveGain(), c.gain, 1e-6f) << "blend " << c.blend << " at " << c.distance;
        world.destroy(s.gameObject());
    }
    AudioListener::setVolume(1);

    AudioSource& s = source(oneSecond, {0, 0, 4});
    s.spatialBlend = 1;
    // The listener is now 2 units from the source at z = 4, so the gain is 1/2; measured from the
    // origin it would be 1/4.
    ears.transform().setPosition({0, 0, 2});
    EXPECT_FLOAT_EQ(s.effectiveGain(), 0.5f) << "measured from the listener";
    s.mute = true;
    EXPECT_EQ(s.effectiveGain(), 0.f);
    s.mute = false;
    AudioListener::setVolume(NAN);
    EXPECT_EQ(AudioListener::volume(), 1.f);
    AudioListener::setVolume(7);
    EXPECT_EQ(AudioListener::volume(), 1.f);
    listener.setEnabled(false);
    EXPECT_EQ(s.effectiveGain(), 0.f) << "no listener, nothing heard";
    listener.setEnabled(true);
    EXPECT_FLOAT_EQ(s.effectiveGain(), 0.5f);
}

TEST_F(AudioTest, PlayOnAwakePlaysEachTimeTheSourceIsEnabled) {
    for (bool onAwake : {true, false}) {
        GameObject& go = world.createObject("Music");
        // Switching the object off first lets the clip and the flag be set before the source is
        // enabled. source() would not do here, since it enables the source before giving it a
        // clip.
        go.SetActive(false);
        auto& s = go.AddComponent<AudioSource>();
        s.clip = twoSeconds;
        s.playOnAwake = onAwake;
        EXPECT_FALSE(s.isPlaying());
        go.SetActive(true);
        EXPECT_EQ(s.isPlaying(), onAwake);
        frames(30);
        go.SetActive(false);
        EXPECT_FALSE(s.isPlaying()) << "disabling stops";
        s.Play();
        EXPECT_FALSE(s.isPlaying()) << "a disabled source cannot play";
        go.SetActive(true);
        EXPECT_EQ(s.isPlaying(), onAwake);
        EXPECT_EQ(s.time(), 0.f);
        s.setEnabled(false);
        EXPECT_FALSE(s.isPlaying());
    }
}

TEST_F(AudioTest, ChangingTheClipStopsTheOldOne) {
    AudioSource& s = source(twoSeconds);
    s.Play();
    frames(10);
    s.clip = oneSecond;
    frames();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.f);
    s.Play();
    // 70 frames tell the clips apart: 1.17 s is past the end of the new one but would still be
    // inside the old one.
    frames(70);
    EXPECT_FALSE(s.isPlaying()) << "the new clip's length counts";
}

TEST_F(AudioTest, DeviceIsToldWhatEachVoiceDoesAndLosesNoVoice) {
    auto record = std::make_shared<DeviceLog>();
    {
        World w;
        auto& sys = w.service<AudioSystem>();
        sys.setDevice(std::make_unique<RecordingDevice>(record));
        auto& cam = w.createObject("Camera");
        cam.AddComponent<AudioListener>();
        auto& go = w.createObject("Car");
        go.transform().setPosition({0, 0, 4});
        auto& s = go.AddComponent<AudioSource>();
        s.clip = twoSeconds;
        s.loop = true;
        s.pitch = 1.25f;
        s.spatialBlend = 1;
        auto frame = [&] {
            w.time().unscaledDeltaTime = kDt;
            sys.onFrameStart();
            sys.onFrameEnd();
            w.endFrame();
        };

        s.Play();
        frame();
        const DeviceLog::Voice* v = record->liveVoiceOf("two");
        ASSERT_TRUE(v);
        EXPECT_TRUE(v->playing);
        EXPECT_TRUE(v->loop);
        EXPECT_FLOAT_EQ(v->pitch, 1.25f);
        EXPECT_FLOAT_EQ(v->gain, 0.25f);
        EXPECT_FLOAT_EQ(v->gain, s.effectiveGain());
        // The device gets positions relative to the listener. Here they equal the world position
        // because the listener stands unturned at the origin; after the turn below, (0, 0, 4)
        // becomes (-4, 0, 0).
        EXPECT_EQ(v->position, Vector3(0, 0, 4));
        cam.transform().setRotation(quat::Euler(0, 90, 0));  // facing +x: the car is now on the left
        frame();
        EXPECT_NEAR(v->position.x, -4.f, 1e-4f);
        EXPECT_NEAR(v->position.z, 0.f, 1e-4f);

        s.Pause();
        frame();
        EXPECT_FALSE(v->playing);
        s.UnPause();
        AudioListener::setPause(true);
        frame();
        EXPECT_FALSE(v->playing) << "the listener's pause holds the device too";
        AudioListener::setPause(false);
        // Only the frame's end runs after this, so the device is sent exactly 1.5. A full frame
        // would first move the position on by 1.25 / 60 s.
        s.setTime(1.5f);
        sys.onFrameEnd();  // the same frame's end, as when set from an update
        EXPECT_TRUE(v->playing);
        EXPECT_DOUBLE_EQ(v->seekedTo, 1.5);

        s.PlayOneShot(blip);
        frame();
        EXPECT_EQ(record->live(), 2);
        for (int i = 0; i < 16; ++i) frame();
        EXPECT_EQ(record->live(), 1) << "the finished one-shot's voice is gone";

        auto replacement = std::make_shared<DeviceLog>();
        sys.setDevice(std::make_unique<RecordingDevice>(replacement));
        EXPECT_EQ(record->live(), 0) << "a replaced device gives its voices back";
        // The first frame on the new device makes a voice and seeks it to the current position. 18
        // frames at pitch 1.25 after 1.5 s make 1.875 s, still short of the loop point at 2 s,
        // where the position would wrap and fall below 1.5.
        frame();
        ASSERT_EQ(replacement->live(), 1);
        EXPECT_GT(replacement->voices.begin()->second.seekedTo, 1.5) << "carried on where it was";
        sys.setDevice(std::make_unique<RecordingDevice>(record));

        frame();
        EXPECT_EQ(record->live(), 1);
        w.destroy(go);
        frame();
        EXPECT_EQ(record->live(), 0) << "a destroyed source's voice is freed";

        auto& other = w.createObject("Radio");
        auto& r = other.AddComponent<AudioSource>();
        r.clip = oneSecond;
        // A clip and a one-shot are left playing when the block closes, so that the world's end
        // has two voices to free.
        r.Play();
        r.PlayOneShot(blip);
        frame();
        EXPECT_EQ(record->live(), 2);
    }
    EXPECT_EQ(record->live(), 0) << "the world's end frees every voice";
}

}  // namespace
}  // namespace zel

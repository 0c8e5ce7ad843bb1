// The OpenAL device under the audio model, on OpenAL Soft's wave backend: it writes what is
// mixed to a WAV file, which the hearing test reads back. OpenAL reads its configuration once per
// process, at its first call, so every test here uses this process's own wave file.
#include "platform/audio/openal_device.h"

#include "platform/app/frame.h"
#include "platform/app/lifecycle.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/openal_wav.h"
#include "platform/core/assets.h"
#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <thread>
#include <unistd.h>

namespace zel {
namespace {

// Plays clips through a real OpenAL device and checks it by inspecting its voices, by reading back
// the file it mixed and by its output clock. The configuration has to be in place before the first
// OpenAL call, so the fixture's SetUp creates this object before a test opens a device. Headless
// frames carry the audio model's state to the device without waiting, while the mixer runs in real
// time, so tests of its output sleep. The WAV tests at the end build their files in memory and
// need no device.
struct WaveOutput {
    std::filesystem::path wav, conf;
    WaveOutput() {
        const auto dir = std::filesystem::temp_directory_path();
        // The process id keeps test processes that run side by side from writing to each other's
        // files.
        const std::string stem = "zelvaro-openal-" + std::to_string(::getpid());
        wav = dir / (stem + ".wav");
        conf = dir / (stem + ".conf");
        // The temporary stream closes at the end of this statement, so the configuration is fully
        // written before anything can read it.
        std::ofstream(conf) << "[general]\ndrivers=wave\n[wave]\nfile=" << wav.string() << "\n";
        ::setenv("ALSOFT_CONF", conf.c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    ~WaveOutput() {
        // With an error code, remove() does not throw when a file is missing, as the wave file is
        // if no device was opened.
        std::error_code ec;
        std::filesystem::remove(wav, ec);
        std::filesystem::remove(conf, ec);
    }
};

const WaveOutput& waveOutput() {
    // Built at the first call and destroyed when the process exits, so the files outlast every
    // test that uses them.
    static const WaveOutput out;
    return out;
}

class OpenAlTest : public ::testing::Test {
protected:
    void SetUp() override {
        waveOutput();
        // The assets directory is a process-wide setting, so it is remembered here and put back in
        // TearDown.
        previousAssets_ = assetsDir();
        setAssetsDir(ZEL_SOURCE_ASSETS);
        log::setCapture(true);
        log::setPrint(false);
        log::clearCaptured();
    }
    void TearDown() override {
        log::setPrint(true);
        log::setCapture(false);
        setAssetsDir(previousAssets_);
    }
    static AudioClipPtr clip(const char* name) {
        std::string why;
        AudioClipPtr c = AudioClip::load(name, &why);
        // The ASSERT macros need a function returning void, so a clip that does not load fails the
        // test here but is still returned as null.
        EXPECT_TRUE(c) << name << ": " << why;
        return c;
    }
    std::filesystem::path previousAssets_;
};

// ---- the device on its own ----

TEST_F(OpenAlTest, NoOutputKeepsTheNullDeviceWithOneLogLine) {
    World w;
    AudioSystem& audio = w.service<AudioSystem>();
    EXPECT_FALSE(useOpenAlAudio(audio, "no such output"));
    EXPECT_NE(dynamic_cast<NullAudioDevice*>(&audio.device()), nullptr);
    const auto lines = log::captured();
    // Exactly one line: falling back to silence is reported once, and as information rather than
    // as a warning.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, log::Level::Info);
    EXPECT_NE(lines[0].text.find("silent"), std::string::npos) << lines[0].text;

    // The game goes on, silent.
    GameObject& cam = w.createObject("Camera");
    cam.AddComponent<AudioListener>();
    auto& s = w.createObject("Speaker").AddComponent<AudioSource>();
    s.clip = clip("tone_441hz");
    s.Play();
    runHeadlessFrames(w, 3);
    EXPECT_TRUE(s.isPlaying());
}

TEST_F(OpenAlTest, VoicesCarryWhatTheModelSays) {
    World w;
    AudioSystem& audio = w.service<AudioSystem>();
    ASSERT_TRUE(useOpenAlAudio(audio));
    auto* al = dynamic_cast<OpenAlAudioDevice*>(&audio.device());
    ASSERT_NE(al, nullptr);
    GameObject& cam = w.createObject("Camera");
    cam.transform().setPosition({10, 0, 0});
    cam.AddComponent<AudioListener>();

    struct Case {
        const char* what;
        const char* clip;
        Vector3 at;  // world position; the listener is at (10, 0, 0) facing +z
        float blend, pitch, volume, minDistance;
        bool loop;
        // What OpenAL should hold.
        int channels;
        // Relative to the listener and with z turned round: (10, 2, 4) less (10, 0, 0) is (0, 2,
        // 4), held as (0, 2, -4). The 2D voices stay at the origin wherever their object is.
        Vector3 alPosition;
        // Volume times minDistance / distance, at most 1. Three units away with a minDistance of 1
        // gives 1/3; (0, 2, 4) is about 4.5 units away, inside its minDistance of 8, and gives 1.
        float gain;
    } cases[] = {
        {"2D stereo stays stereo", "tone_stereo", {0, 0, 0}, 0, 1, 0.8f, 1, true, 2, {0, 0, 0}, 0.8f},
        {"3D stereo plays its mono downmix", "tone_stereo", {13, 0, 0}, 1, 1, 1, 1, false, 1, {3, 0, 0}, 1 / 3.f},
        {"ahead of the listener is OpenAL's -z", "tone_441hz", {10, 2, 4}, 1, 1.5f, 1, 8, true, 1, {0, 2, -4}, 1},
        {"pitch is clamped to 3", "tone_1050hz", {10, 0, 0}, 0, 7, 0.5f, 1, true, 1, {0, 0, 0}, 0.5f},
    };
    std::vector<AudioSource*> sources;
    for (const Case& c : cases) {
        GameObject& go = w.createObject(c.what);
        go.transform().setPosition(c.at);
        auto& s = go.AddComponent<AudioSource>();
        s.clip = clip(c.clip);
        s.spatialBlend = c.blend;
        s.pitch = c.pitch;
        s.volume = c.volume;
        s.minDistance = c.minDistance;
        s.loop = c.loop;
        s.Play();
        sources.push_back(&s);
    }
    // One frame is enough for the device to hold the sources' positions and gains.
    runHeadlessFrames(w, 1);
    const auto ids = al->voiceIds();
    ASSERT_EQ(ids.size(), std::size(cases));
    // Four voices use three files: tone_stereo serves two of them, and its mono downmix does not
    // count as a buffer of its own.
    EXPECT_EQ(al->loadedBuffers(), 3) << "one buffer per file, shared";
    // Pairs ids[i] with cases[i], so voiceIds() has to list the voices in the order the sources
    // were started.
    for (size_t i = 0; i < ids.size(); ++i) {
        const Case& c = cases[i];
        const auto v = al->inspect(ids[i]);
        ASSERT_TRUE(v.audible) << c.what;
        EXPECT_TRUE(v.playing) << c.what;
        EXPECT_EQ(v.channels, c.channels) << c.what;
        EXPECT_NEAR(v.position.x, c.alPosition.x, 1e-4f) << c.what;
        EXPECT_NEAR(v.position.y, c.alPosition.y, 1e-4f) << c.what;
        EXPECT_NEAR(v.position.z, c.alPosition.z, 1e-4f) << c.what;
        EXPECT_NEAR(v.gain, c.gain, 1e-4f) << c.what;
        // The table holds the pitch asked for, so the limit is applied here: 7 becomes 3.
        EXPECT_NEAR(v.pitch, std::min(c.pitch, 3.f), 1e-4f) << c.what;
        EXPECT_EQ(v.loop, c.loop) << c.what;
    }

    // A stereo voice that moves away from the listener while playing switches to mono and
    // goes on playing.
    sources[0]->spatialBlend = 1;
    sources[0]->transform().setPosition({10, 0, 5});
    runHeadlessFrames(w, 1);
    auto v = al->inspect(ids[0]);
    EXPECT_EQ(v.channels, 1);
    EXPECT_TRUE(v.playing);
    EXPECT_NEAR(v.position.z, -5, 1e-4f);

    // Pause holds, stop rewinds, and stopping the source lets its voice go.
    AudioListener::setPause(true);
    runHeadlessFrames(w, 1);
    // Voice 2 loops, so it cannot run out by itself between these checks.
    EXPECT_TRUE(al->inspect(ids[2]).paused);
    AudioListener::setPause(false);
    runHeadlessFrames(w, 1);
    EXPECT_TRUE(al->inspect(ids[2]).playing);
    sources[2]->Stop();
    // No frame is run after Stop(): the voice has to be gone as soon as the call returns.
    EXPECT_FALSE(al->inspect(ids[2]).exists);
    EXPECT_EQ(al->liveVoices(), 3);
}

// The low-memory warning frees the sounds no voice plays; a playing one keeps its buffer, and a
// freed one is read again when it is next played.
TEST_F(OpenAlTest, LowMemoryFreesOnlyTheSoundsNoVoicePlays) {
    World w;
    World::Scope scope(w);
    AudioSystem& audio = w.service<AudioSystem>();
    ASSERT_TRUE(useOpenAlAudio(audio));
    auto* al = dynamic_cast<OpenAlAudioDevice*>(&audio.device());
    ASSERT_NE(al, nullptr);
    w.createObject("Camera").AddComponent<AudioListener>();
    auto& music = w.createObject("Music").AddComponent<AudioSource>();
    music.clip = clip("tone_441hz");
    music.loop = true;
    music.Play();
    auto& blip = w.createObject("Blip").AddComponent<AudioSource>();
    blip.PlayOneShot(clip("tone_1050hz"));
    runHeadlessFrames(w, 1);
    ASSERT_EQ(al->loadedBuffers(), 2);
    // The model ends a one-shot by frame time: sixty frames are 1 s against a clip of 0.1 s, with
    // no real waiting.
    runHeadlessFrames(w, 60);  // the one-shot has ended
    w.service<AppLifecycle>().lowMemory();
    EXPECT_EQ(al->loadedBuffers(), 1) << "the music's buffer stays";
    EXPECT_TRUE(music.isPlaying());
    blip.PlayOneShot(clip("tone_1050hz"));
    runHeadlessFrames(w, 1);
    // Two again, so the freed sound was loaded a second time for the new one-shot.
    EXPECT_EQ(al->loadedBuffers(), 2);
}

TEST_F(OpenAlTest, SeeksLandWhereAskedAndAClipWithNoFileIsSilent) {
    auto dev = OpenAlAudioDevice::open();
    ASSERT_TRUE(dev);
    AudioClipPtr tone = clip("tone_441hz");  // 2100 frames at 22050 Hz: 0.0952 s
    const double len = 2100.0 / 22050.0;
    struct Case {
        const char* what;
        bool loop;
        double seek;
        bool plays;
        // Looked at only when `plays` is true; a voice that was sent past its end has no offset to
        // compare.
        double offset;
    } cases[] = {
        {"inside the clip", false, 0.05, true, 0.05},
        {"past the end of a loop wraps", true, len + 0.02, true, 0.02},
        {"past the end otherwise is silence", false, len + 0.02, false, 0},
        {"before the start is the start", false, -3, true, 0},
        {"not a number is the start", true, NAN, true, 0},
    };
    for (const Case& c : cases) {
        const VoiceId v = dev->createVoice(*tone);
        ASSERT_NE(v, 0u);
        dev->setLoop(v, c.loop);
        dev->play(v);
        // Pausing keeps the mixer from moving the position on, so the offset read below is the one
        // the seek set.
        dev->pause(v);
        // For the wrapping case, 0.0952 + 0.02 s less one clip length leaves 0.02 s.
        dev->seek(v, c.seek);
        auto s = dev->inspect(v);
        if (c.plays) {
            EXPECT_TRUE(s.paused) << c.what;
            EXPECT_NEAR(s.offset, c.offset, 1e-3) << c.what;
        }
        dev->play(v);
        // Playing after a seek past the end of a clip that does not loop must stay silent instead
        // of starting over from the top.
        EXPECT_EQ(dev->inspect(v).playing, c.plays) << c.what;
        dev->destroyVoice(v);
    }

    // A fresh voice takes its seek at its first play, as the model sends them.
    {
        const VoiceId v = dev->createVoice(*tone);
        // The voice has not played yet, so the device has to keep this position and use it when
        // play() comes.
        dev->seek(v, 0.03);
        dev->play(v);
        dev->pause(v);
        const auto s = dev->inspect(v);
        EXPECT_TRUE(s.paused);
        // Only a lower limit, because the mixer may have moved on between play() and pause().
        EXPECT_GE(s.offset, 0.03 - 1e-4);
        dev->destroyVoice(v);
    }

    // A paused stereo voice moved away from the listener goes on from where it was, in mono.
    {
        const VoiceId v = dev->createVoice(*clip("tone_stereo"));
        dev->play(v);
        dev->pause(v);
        dev->seek(v, 0.04);
        // Moving off the listener is what forces the change to mono, and both the paused state and
        // the offset have to be carried over to the new buffer.
        dev->setPosition(v, {0, 0, 2});
        const auto s = dev->inspect(v);
        EXPECT_EQ(s.channels, 1);
        EXPECT_TRUE(s.paused);
        EXPECT_NEAR(s.offset, 0.04, 1e-3);
        dev->destroyVoice(v);
    }

    // A clip the model knows only from clips.json: its voice takes no source and nothing fails.
    AudioClipPtr noFile = clip("engine_idle");
    const VoiceId v = dev->createVoice(*noFile);
    // The voice still gets a valid id, so the model can treat it like any other; only inspect()
    // tells that it exists but is not audible.
    ASSERT_NE(v, 0u);
    // A gain that is not a number must neither fail nor log anything, which the check at the end
    // of the test covers.
    dev->setGain(v, NAN);
    dev->setPosition(v, {1, 2, 3});
    dev->seek(v, 0.5);
    dev->play(v);
    EXPECT_TRUE(dev->inspect(v).exists);
    EXPECT_FALSE(dev->inspect(v).audible);
    dev->destroyVoice(v);
    dev->destroyVoice(v);  // twice, and unknown ids: ignored
    dev->play(12345);
    EXPECT_EQ(dev->liveVoices(), 0);
    // Covers every call in this test. The message after it is evaluated only when the check fails,
    // so the first entry is not read from an empty log.
    EXPECT_TRUE(log::captured().empty()) << log::captured()[0].text;
}

TEST_F(OpenAlTest, AVoiceThatRanOutStaysEndedUntilRewound) {
    auto dev = OpenAlAudioDevice::open();
    ASSERT_TRUE(dev);
    AudioClipPtr tone = clip("tone_1050hz");
    const VoiceId v = dev->createVoice(*tone);
    dev->play(v);
    // Waits for the real mixer, at most 200 times 5 ms, and leaves as soon as the clip has ended.
    for (int i = 0; i < 200 && dev->inspect(v).playing; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(dev->inspect(v).playing) << "a 0.1 s clip ends";
    dev->play(v);  // the model, a little behind the mixer, still thinks it plays
    EXPECT_FALSE(dev->inspect(v).playing) << "it does not start over";
    // Stopping rewinds the voice, and that is what allows the next play() to be heard.
    dev->stop(v);
    dev->play(v);
    EXPECT_TRUE(dev->inspect(v).playing);
}

// ---- what comes out ----

// Amplitude of the `hz` component of `x` (one channel at `rate`).
double amplitudeAt(const std::vector<float>& x, double hz, int rate) {
    // The phase step per sample. Correlating with a cosine and a sine at this step measures one
    // frequency, which need not fit a whole number of times into the data.
    const double w = 2 * std::numbers::pi * hz / rate;
    double re = 0, im = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        re += x[n] * std::cos(w * static_cast<double>(n));
        im -= x[n] * std::sin(w * static_cast<double>(n));
    }
    // A sine of amplitude A over N samples correlates to about A * N / 2, so the factor 2 / N
    // gives A back. Taking the length of the two sums makes the phase irrelevant.
    return 2 * std::hypot(re, im) / static_cast<double>(x.size());
}

TEST_F(OpenAlTest, TheWaveFileHoldsRaisedPitchAndDistanceFalloff) {
    {
        World w;
        AudioSystem& audio = w.service<AudioSystem>();
        ASSERT_TRUE(useOpenAlAudio(audio));
        w.createObject("Camera").AddComponent<AudioListener>();
        // Both ahead of the listener, both loop a tone of amplitude 0.5: one near at pitch 1.5,
        // the other at twice its reference distance.
        auto speaker = [&](const char* name, const char* clipName, float z, float pitch) {
            GameObject& go = w.createObject(name);
            go.transform().setPosition({0, 0, z});
            auto& s = go.AddComponent<AudioSource>();
            s.clip = clip(clipName);
            s.loop = true;
            s.pitch = pitch;
            s.spatialBlend = 1;
            // Sets the reference distance: the near speaker at 1 plays at full gain and the far
            // one at 2 plays at half.
            s.minDistance = 1;
            s.Play();
        };
        speaker("Near", "tone_441hz", 1, 1.5f);
        speaker("Far", "tone_1050hz", 2, 1);
        // One frame starts both voices. They loop, so the device goes on mixing them by itself
        // during the sleep.
        runHeadlessFrames(w, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }  // the device closes and finishes the file

    WavSamples out;
    std::string why;
    ASSERT_TRUE(readWavSamples(waveOutput().wav, out, &why)) << why;
    ASSERT_GE(out.channels, 1);
    std::vector<float> left;
    // Samples are interleaved, so frame f of the first channel is at f * channels. Both speakers
    // are straight ahead, so one channel carries them in the same proportion as the other would.
    for (int64_t f = 0; f < out.frames(); ++f) left.push_back(out.samples[static_cast<size_t>(f * out.channels)]);
    // Cuts the near-silence (below 0.001) from before the tones started and after they ended,
    // which would pull the measured amplitudes down.
    size_t first = 0, last = left.size();
    while (first < left.size() && std::abs(left[first]) < 1e-3f) ++first;
    while (last > first && std::abs(left[last - 1]) < 1e-3f) --last;
    // At 44100 Hz this is 2205 samples. It keeps the start and the end of the sound out of the
    // measurement.
    const size_t edge = static_cast<size_t>(out.frequency) / 20;  // 50 ms off each end
    // More than 200 ms of sound, so at least 100 ms is left once both edges are cut off.
    ASSERT_GT(last - first, 4 * edge) << "the file holds " << out.seconds() << " s, sound for "
                                      << static_cast<double>(last - first) / out.frequency << " s";
    const std::vector<float> heard(left.begin() + static_cast<long>(first + edge),
                                   left.begin() + static_cast<long>(last - edge));

    const double raised = amplitudeAt(heard, 441 * 1.5, out.frequency);
    const double unraised = amplitudeAt(heard, 441, out.frequency);
    const double far = amplitudeAt(heard, 1050, out.frequency);
    std::cout << "wave output: " << out.channels << " channels at " << out.frequency << " Hz, "
              << out.seconds() << " s; sound for " << static_cast<double>(last - first) / out.frequency
              << " s; left amplitude at 661.5 Hz " << raised << ", at 441 Hz " << unraised << ", at 1050 Hz "
              << far << "\n";
    EXPECT_GT(raised, 0.1) << "the near tone is heard at 1.5 times its frequency";
    // Compared with the raised tone rather than with a fixed number, so the overall output level
    // does not matter.
    EXPECT_LT(unraised, 0.05 * raised) << "and not at its own";
    // Any gain the output applies to both tones cancels in the ratio. Both clips have the same
    // amplitude, so only the distance is left.
    EXPECT_NEAR(far / raised, 0.5, 0.05) << "twice the reference distance, half the amplitude";
}

TEST_F(OpenAlTest, TheDeviceStandsStillWhileTheAppIsAway) {
    World w;
    AudioSystem& audio = w.service<AudioSystem>();
    ASSERT_TRUE(useOpenAlAudio(audio));
    auto* device = dynamic_cast<OpenAlAudioDevice*>(&audio.device());
    ASSERT_TRUE(device);
    // A negative value means the device has no clock, and without one there is nothing to measure.
    if (device->outputSeconds() < 0) GTEST_SKIP() << "no device clock to read";
    // Returns how many seconds of sound the device mixed during a real wait of `ms` milliseconds.
    auto mixedOver = [&](int ms) {
        const double before = device->outputSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return device->outputSeconds() - before;
    };
    // About 0.3 s is expected; the low limit leaves room for a mixer that works in blocks and
    // starts late.
    EXPECT_GT(mixedOver(300), 0.1) << "an open device mixes";
    w.service<AppLifecycle>().enterBackground();
    EXPECT_TRUE(device->outputPaused());
    // A running device would gain about 0.5 s here, ten times the limit.
    EXPECT_LT(mixedOver(500), 0.05) << "paused: nothing mixed while away";
    w.service<AppLifecycle>().enterForeground();
    EXPECT_FALSE(device->outputPaused());
    EXPECT_GT(mixedOver(300), 0.1) << "and it goes on when the app is back";
}

// ---- WAV reading ----

std::vector<uint8_t> wavBytes(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<uint8_t>& data, uint16_t subformat = 0, int64_t claimedData = -1,
                              int blockAlign = -1) {
    // Builds the file byte by byte. `claimedData` and `blockAlign` change only what the header
    // says, not the data, so a case can make the two disagree; when negative, the true values are
    // written.
    std::vector<uint8_t> b;
    auto put = [&](uint64_t v, int n) {
        // Lowest byte first, as RIFF stores its numbers: 0x4000 in two bytes becomes 00 40.
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag4 = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
    };
    const bool ext = tag == 0xFFFE;
    tag4("RIFF");
    // The RIFF size stays 0 in every file built here, so the good cases also show that the parser
    // does not depend on it.
    put(0, 4);
    tag4("WAVE");
    tag4("LIST");  // a chunk to skip, odd-sized
    put(3, 4);
    put(0x414141, 3);
    // A chunk of odd size is followed by a pad byte that its size does not count. A parser that
    // skips only the 3 bytes would look for the next chunk one byte too early.
    b.push_back(0);
    tag4("fmt ");
    // The extensible header is the 16 basic bytes, a 2-byte length and the 22 bytes it announces.
    put(ext ? 40 : 16, 4);
    put(tag, 2);
    put(channels, 2);
    put(rate, 4);
    // Bytes per frame: two channels of 16 bits make 4. The division drops a remainder, so 12-bit
    // mono gives 1.
    const uint16_t align = blockAlign >= 0 ? static_cast<uint16_t>(blockAlign) : static_cast<uint16_t>(channels * bits / 8);
    put(rate * align, 4);
    put(align, 2);
    put(bits, 2);
    if (ext) {
        put(22, 2);
        put(bits, 2);
        put(0, 4);
        // In an extensible file the real sample format is here instead of in the tag: the cases
        // pass 1 for PCM and 3 for float.
        put(subformat, 2);
        const uint8_t guid[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), guid, guid + 14);
    }
    tag4("data");
    // The claimed size may exceed the bytes that follow; the parser is then expected to use what
    // is there.
    put(claimedData >= 0 ? static_cast<uint64_t>(claimedData) : data.size(), 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(OpenAlWav, ReadsEverySampleFormatAndRefusesDamagedFiles) {
    auto le = [](std::initializer_list<uint64_t> vals, int width) {
        std::vector<uint8_t> out;
        for (uint64_t v : vals) {
            for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return out;
    };
    // The bit patterns of 0.5 and -1 as floats, and below them 0.5 as a double, so that `le` can
    // write them like any other number.
    const uint32_t half = 0x3F000000, minusOne = 0xBF800000;
    const uint64_t dHalf = 0x3FE0000000000000ull;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int channels;
        // Integers are scaled by half their range: 0x4000 / 32768 is 0.5, and 0x8000 read as
        // signed is -1. 8-bit samples are centred on 128, so 192 gives 64 / 128 = 0.5 and 0 gives
        // -1.
        std::vector<float> samples;  // empty: refused
    } cases[] = {
        {"8-bit unsigned", wavBytes(1, 1, 8000, 8, {128, 192, 0}), 1, {0, 0.5f, -1}},
        {"16-bit", wavBytes(1, 2, 44100, 16, le({0x4000, 0x8000}, 2)), 2, {0.5f, -1}},
        {"24-bit", wavBytes(1, 1, 48000, 24, le({0x400000, 0xC00000}, 3)), 1, {0.5f, -0.5f}},
        {"32-bit", wavBytes(1, 1, 48000, 32, le({0x40000000}, 4)), 1, {0.5f}},
        {"float", wavBytes(3, 1, 48000, 32, le({half, minusOne}, 4)), 1, {0.5f, -1}},
        {"double", wavBytes(3, 1, 48000, 64, le({dHalf}, 8)), 1, {0.5f}},
        {"extensible PCM", wavBytes(0xFFFE, 1, 22050, 16, le({0x4000}, 2), 1), 1, {0.5f}},
        {"extensible float", wavBytes(0xFFFE, 2, 44100, 32, le({half, minusOne}, 4), 3), 2, {0.5f, -1}},
        {"data claimed past the end", wavBytes(1, 1, 8000, 16, le({0x4000, 0x4000, 0x12}, 2), 0, 0xFFFFFFFF), 1,
         {0.5f, 0.5f, 0x12 / 32768.f}},
        {"a partial last frame is dropped", wavBytes(1, 2, 8000, 16, le({0x4000, 0x4000, 0x10}, 2)), 2, {0.5f, 0.5f}},
        {"A-law", wavBytes(6, 1, 8000, 8, {1, 2}), 0, {}},
        {"12-bit", wavBytes(1, 1, 8000, 12, {1, 2}), 0, {}},
        {"no channels", wavBytes(1, 0, 8000, 16, {1, 2}), 0, {}},
        {"rate 0", wavBytes(1, 1, 0, 16, {1, 2}), 0, {}},
        {"block size that lies", wavBytes(1, 1, 8000, 16, {1, 2, 3, 4}, 0, -1, 1), 0, {}},
        {"block size 0", wavBytes(1, 0, 8000, 16, {1, 2}, 0, -1, 0), 0, {}},
        {"no samples", wavBytes(1, 1, 8000, 16, {}), 0, {}},
        {"not RIFF", std::vector<uint8_t>{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0, {}},
        {"empty", {}, 0, {}},
    };
    for (const Case& c : cases) {
        WavSamples w;
        std::string why;
        const bool ok = parseWav(c.file, w, &why);
        // An empty sample list marks a file that must be refused, so one comparison covers both
        // kinds of case.
        ASSERT_EQ(ok, !c.samples.empty()) << c.what << ": " << why;
        if (!ok) {
            // A refusal has to give its reason, since callers print it.
            EXPECT_FALSE(why.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(w.channels, c.channels) << c.what;
        // For the partial frame, six bytes at four bytes per frame make one whole frame, so two
        // samples are left. This has to hold before the loop below indexes both lists.
        ASSERT_EQ(w.samples.size(), c.samples.size()) << c.what;
        for (size_t i = 0; i < c.samples.size(); ++i) EXPECT_NEAR(w.samples[i], c.samples[i], 1e-6f) << c.what << " #" << i;
    }
    // Every truncation of a good file is read or refused, never read past its end.
    const auto good = wavBytes(0xFFFE, 2, 44100, 32, le({half, minusOne, half, half}, 4), 3);
    // Runs from the empty file to one byte short of the whole, so the cut falls inside each header
    // field and each sample once. The results are not compared, since either outcome is allowed.
    for (size_t n = 0; n < good.size(); ++n) {
        WavSamples w;
        parseWav(std::span<const uint8_t>(good.data(), n), w);
    }
}

}  // namespace
}  // namespace zel

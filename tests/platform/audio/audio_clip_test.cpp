/*
 * Checks how audio clips get their length, rate and channels from a manifest, from WAV headers or
 * from values given in code. Small helpers assemble WAV files byte by byte, so a test can state
 * one wrong header field and leave the rest correct. Most tests write such files into a temporary
 * assets folder, load them by name and compare either the clip's figures or the reason for
 * refusal. The last test goes through the reflected "clip" field of an audio source.
 */
#include "platform/audio/audio_clip.h"

#include <gtest/gtest.h>

#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"

#include <cstdlib>
#include <fstream>
#include <optional>

namespace zel {
namespace {

namespace fs = std::filesystem;

// ---- little WAV writer ----

std::string le(uint32_t v, int bytes) {
    std::string s;
    // Lowest byte first, as WAV files store numbers: 22050 is 0x5622 and becomes 22 56. At most 4
    // bytes make sense, since v has 32 bits.
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
}

// Builds one chunk: a four-character id, the size, then the body. sizeSays writes a size that
// differs from the real body, for files that lie about it.
std::string chunk(const char* id, const std::string& body, std::optional<uint32_t> sizeSays = {}) {
    std::string s = std::string(id, 4) + le(sizeSays.value_or(static_cast<uint32_t>(body.size())), 4) + body;
    // Chunks start at even offsets, so an odd body gets a pad byte that the size does not count. A
    // 3-byte body says 3 but takes up 4.
    if (body.size() & 1) s.push_back('\0');
    return s;
}

std::string fmtBody(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, int blockAlign = -1) {
    // The block size is the bytes of one frame over all channels: 2 channels of 16 bits make 4. A
    // value of 0 or more replaces it, so 0 itself can be tested; only a negative one means "work
    // it out".
    uint16_t align = blockAlign >= 0 ? static_cast<uint16_t>(blockAlign) : static_cast<uint16_t>(channels * bits / 8);
    return le(format, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2);
}

// The extensible form puts the real format in a later field. The 22 counts the bytes after it: 2
// for the bits, 4 for the channel mask, 2 for the real format and 14 of filler.
std::string extensibleBody(uint16_t subFormat, uint16_t channels, uint32_t rate, uint16_t bits) {
    return fmtBody(0xFFFE, channels, rate, bits) + le(22, 2) + le(bits, 2) + le(3, 4) + le(subFormat, 2) +
           std::string(14, '\x01');
}

// The size counts "WAVE" and the chunks but not the first 8 bytes, hence the 4.
std::string riff(const std::string& chunks) { return "RIFF" + le(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks; }

// Filler for sample data and skipped chunks. Only its length matters to the expected figures.
std::string bytes(size_t n) { return std::string(n, '\x10'); }

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "zel-audio-XXXXXX").string();
        // mkdtemp fills in the X characters in place and returns null on failure, in which case
        // path stays empty.
        if (char* made = ::mkdtemp(tmpl.data())) path = made;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void writeFile(const fs::path& p, const std::string& content) {
    // Makes missing parent folders first, so tests can write straight into sub-folders.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// Points the assets folder at a fresh directory; puts the old one back afterwards.
class AudioClipTest : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, so it has to be declared after it.
    fs::path audio = dir.path / "audio";
    // Read when the fixture is constructed, before SetUp changes the setting, so it holds the
    // folder to go back to.
    fs::path saved = assetsDir();
    void SetUp() override {
        fs::create_directories(audio);
        setAssetsDir(dir.path);
        log::setPrint(false);
    }
    void TearDown() override {
        setAssetsDir(saved);
        log::setPrint(true);
    }
};

struct NoRefs : ReadContext {
    // A clip is given by name and needs no object lookup, so reading one must never end up here.
    GameObject* resolve(const nlohmann::json&) override { throw FieldError("no references here"); }
};

// ---- tests ----

TEST(AudioClipAssets, ShippedPlaceholdersLoadAndAreShared) {
    fs::path saved = assetsDir();
    setAssetsDir(ZEL_SOURCE_ASSETS);
    struct Case {
        const char* name;
        int channels;
    } cases[] = {{"button", 1}, {"music_menu", 2}, {"engine_idle", 1}};
    for (const Case& c : cases) {
        std::string why;
        AudioClipPtr clip = AudioClip::load(c.name, &why);
        ASSERT_TRUE(clip) << c.name << ": " << why;
        EXPECT_EQ(clip->name(), c.name);
        EXPECT_GT(clip->length(), 0.f);
        EXPECT_EQ(clip->channels(), c.channels);
        // Samples are counted per channel: the stereo clip also has length times frequency, not
        // twice that.
        EXPECT_EQ(clip->samples(), std::llround(clip->lengthSeconds() * clip->frequency()));
        // The second load must return the same clip object, not an equal copy.
        EXPECT_EQ(AudioClip::load(c.name), clip) << "cached";
    }
    setAssetsDir(saved);
}

TEST_F(AudioClipTest, ManifestEntriesAreCheckedAndNamed) {
    // Good and bad entries share one manifest, which shows that a bad entry does not spoil its
    // neighbours.
    writeFile(audio / "clips.json", R"({
        "ok": {"length": 2.5, "frequency": 22050, "channels": 2},
        "defaults": {"length": 1},
        "neg": {"length": -1, "frequency": 44100, "channels": 1},
        "nolen": {"frequency": 44100},
        "strlen": {"length": "long"},
        "zerofreq": {"length": 1, "frequency": 0},
        "halfchan": {"length": 1, "channels": 1.5},
        "forever": {"length": 1e300},
        "list": [1, 2]
    })");
    AudioClipPtr ok = AudioClip::load("ok");
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(ok->length(), 2.5f);
    EXPECT_EQ(ok->frequency(), 22050);
    EXPECT_EQ(ok->channels(), 2);
    // 2.5 s * 22050 = 55125, again without multiplying by the 2 channels.
    EXPECT_EQ(ok->samples(), 55125);
    AudioClipPtr d = AudioClip::load("defaults");
    ASSERT_TRUE(d);
    // An entry with only a length gets 44100 Hz and one channel.
    EXPECT_EQ(d->frequency(), 44100);
    EXPECT_EQ(d->channels(), 1);

    for (const char* bad : {"neg", "nolen", "strlen", "zerofreq", "halfchan", "forever", "list"}) {
        std::string why;
        EXPECT_FALSE(AudioClip::load(bad, &why)) << bad;
        // The reason must quote the clip's name, since one manifest describes many clips.
        EXPECT_NE(why.find(std::string("'") + bad + "'"), std::string::npos) << why;
    }
}

TEST_F(AudioClipTest, WavHeadersGiveTheClip) {
    // The frame count is the data bytes divided by the block size: 22050 * 4 bytes at 4 a frame
    // make 22050. A data size beyond the end of the file is cut to what is there, so the chunk
    // that claims 4000 bytes but has 40 gives 10 frames. In the last row the oversized first chunk
    // covers the format chunk behind it, so no format is found.
    struct Case {
        const char* label;
        std::string file;
        bool ok;
        int channels, frequency;
        int64_t frames;
        const char* reason;
    } cases[] = {
        {"pcm16 stereo", riff(chunk("fmt ", fmtBody(1, 2, 22050, 16)) + chunk("data", bytes(22050 * 4))), true, 2, 22050,
         22050, ""},
        {"float mono", riff(chunk("fmt ", fmtBody(3, 1, 48000, 32)) + chunk("data", bytes(4 * 480))), true, 1, 48000, 480,
         ""},
        {"extensible pcm", riff(chunk("fmt ", extensibleBody(1, 2, 44100, 24)) + chunk("data", bytes(6 * 100))), true, 2,
         44100, 100, ""},
        {"odd chunk before fmt, data first",
         riff(chunk("LIST", bytes(3)) + chunk("data", bytes(200)) + chunk("fmt ", fmtBody(1, 1, 8000, 16))), true, 1, 8000,
         100, ""},
        {"streamed data size", riff(chunk("fmt ", fmtBody(1, 1, 8000, 8)) + chunk("data", bytes(400), 0xFFFFFFFFu)), true,
         1, 8000, 400, ""},
        {"data size past the end", riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunk("data", bytes(40), 4000)), true, 2,
         8000, 10, ""},
        {"empty file", "", false, 0, 0, 0, "RIFF"},
        {"not riff", "RIFX" + std::string(40, '\0'), false, 0, 0, 0, "RIFF"},
        {"truncated fmt", riff(chunk("fmt ", fmtBody(1, 1, 8000, 16).substr(0, 10))), false, 0, 0, 0, "truncated"},
        {"fmt cut by the end", riff("fmt " + le(16, 4) + "abc"), false, 0, 0, 0, "truncated"},
        {"adpcm", riff(chunk("fmt ", fmtBody(2, 1, 8000, 4, 256)) + chunk("data", bytes(512))), false, 0, 0, 0,
         "unsupported"},
        {"no channels", riff(chunk("fmt ", fmtBody(1, 0, 8000, 16, 2)) + chunk("data", bytes(64))), false, 0, 0, 0,
         "no channels"},
        {"no block size", riff(chunk("fmt ", fmtBody(1, 1, 8000, 16, 0)) + chunk("data", bytes(64))), false, 0, 0, 0,
         "block"},
        {"block too small", riff(chunk("fmt ", fmtBody(1, 2, 8000, 16, 1)) + chunk("data", bytes(64))), false, 0, 0, 0,
         "block"},
        {"no rate", riff(chunk("fmt ", fmtBody(1, 1, 0, 16)) + chunk("data", bytes(64))), false, 0, 0, 0, "rate"},
        {"silly rate", riff(chunk("fmt ", fmtBody(1, 1, 0xF0000000u, 8)) + chunk("data", bytes(64))), false, 0, 0, 0,
         "rate"},
        {"no data", riff(chunk("fmt ", fmtBody(1, 1, 8000, 16))), false, 0, 0, 0, "no data"},
        {"empty data", riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", "")), false, 0, 0, 0, "no samples"},
        {"huge chunk size", riff(chunk("JUNK", bytes(4), 0xFFFFFFF0u) + chunk("fmt ", fmtBody(1, 1, 8000, 16))), false, 0,
         0, 0, "no format"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name per row, so that no row gets a clip loaded for an earlier one.
        std::string name = "c" + std::to_string(n++);
        writeFile(audio / (name + ".wav"), c.file);
        std::string why;
        AudioClipPtr clip = AudioClip::load(name, &why);
        ASSERT_EQ(bool(clip), c.ok) << c.label << ": " << why;
        if (c.ok) {
            EXPECT_EQ(clip->channels(), c.channels) << c.label;
            EXPECT_EQ(clip->frequency(), c.frequency) << c.label;
            EXPECT_EQ(clip->samples(), c.frames) << c.label;
            // The length follows from the frames and the rate, so 480 frames at 48000 Hz last 0.01
            // s.
            EXPECT_DOUBLE_EQ(clip->lengthSeconds(), double(c.frames) / c.frequency) << c.label;
        } else {
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.label << ": " << why;
        }
    }
}

TEST_F(AudioClipTest, ManifestComesFirstAndABrokenOneIsReported) {
    // 8000 one-byte frames at 8000 Hz last 1 s, while the manifest says 3. The length therefore
    // tells which source was used.
    writeFile(audio / "both.wav", riff(chunk("fmt ", fmtBody(1, 1, 8000, 8)) + chunk("data", bytes(8000))));
    writeFile(audio / "clips.json", R"({"both": {"length": 3}})");
    ASSERT_TRUE(AudioClip::load("both"));
    EXPECT_FLOAT_EQ(AudioClip::load("both")->length(), 3.f);

    TempDir other;
    // A second folder, so the broken manifest is read in place of the good one above. TearDown
    // puts the original folder back.
    setAssetsDir(other.path);
    writeFile(other.path / "audio" / "clips.json", "{ not json");
    writeFile(other.path / "audio" / "wav_only.wav", riff(chunk("fmt ", fmtBody(1, 1, 8000, 8)) + chunk("data", bytes(800))));
    EXPECT_TRUE(AudioClip::load("wav_only")) << "a broken clips.json does not hide WAV files";
    std::string why;
    EXPECT_FALSE(AudioClip::load("missing", &why));
    // The clip may be missing only because the manifest could not be read, so the reason has to
    // mention that file.
    EXPECT_NE(why.find("clips.json"), std::string::npos) << why;
}

TEST_F(AudioClipTest, NamesCannotLeaveTheAudioFolder) {
    const std::string wav = riff(chunk("fmt ", fmtBody(1, 1, 8000, 8)) + chunk("data", bytes(800)));
    // Real files stand behind several of the refused names: "../secret" would lead from the audio
    // folder to this one. They must fail for their form, not for a missing file.
    writeFile(dir.path / "secret.wav", wav);
    writeFile(audio / "sfx" / "crash.wav", wav);
    for (const char* bad : {"../secret", "sfx/../../secret", "/etc/passwd", "sfx\\crash", "", "sfx//crash", "./sfx/crash",
                            "sfx/", "c:crash"}) {
        std::string why;
        EXPECT_FALSE(AudioClip::load(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    // The explicit length of 11 keeps the zero byte and the x after it. Cut off at the zero byte,
    // the name would match the existing sfx/crash.
    EXPECT_FALSE(AudioClip::load(std::string("sfx/crash\0x", 11)));
    EXPECT_TRUE(AudioClip::load("sfx/crash")) << "sub-folders are fine";
}

TEST(AudioClipMade, CreateChecksItsValues) {
    // 0.5 s at 1000 Hz is 500 samples, whatever the number of channels.
    EXPECT_EQ(AudioClip::create("x", 0.5, 1000, 2)->samples(), 500);
    EXPECT_THROW(AudioClip::create("x", 0, 1000, 1), std::invalid_argument);
    // NaN needs its own case, because comparisons such as "less than or equal to zero" are false
    // for it.
    EXPECT_THROW(AudioClip::create("x", NAN, 1000, 1), std::invalid_argument);
    EXPECT_THROW(AudioClip::create("x", 1e300, 1000, 1), std::invalid_argument);
    EXPECT_THROW(AudioClip::create("x", 1, 0, 1), std::invalid_argument);
    EXPECT_THROW(AudioClip::create("x", 1, 1000, 0), std::invalid_argument);
}

TEST(AudioSceneFields, ClipFieldsReadAndWriteClipNames) {
    fs::path saved = assetsDir();
    setAssetsDir(ZEL_SOURCE_ASSETS);
    const TypeInfo* type = TypeRegistry::instance().find("AudioSource");
    // Stops here if the type is not registered, because the lines below use the pointer.
    ASSERT_TRUE(type);
    ASSERT_TRUE(TypeRegistry::instance().find("AudioListener"));
    for (const char* f : {"clip", "volume", "pitch", "loop", "playOnAwake", "mute", "minDistance", "maxDistance",
                          "spatialBlend"})
        EXPECT_TRUE(type->field(f)) << f;

    AudioSource src;
    NoRefs ctx;
    readField(*type, &src, "clip", "button", ctx);
    ASSERT_TRUE(src.clip);
    EXPECT_EQ(src.clip->name(), "button");
    WriteContext out;
    // A clip field is saved as the clip's name, the same form it was read from.
    EXPECT_EQ(type->field("clip")->write(&src, out), nlohmann::json("button"));

    try {
        readField(*type, &src, "clip", "no_such_clip", ctx);
        ADD_FAILURE() << "an unknown clip must not read";
    } catch (const FieldError& e) {
        EXPECT_NE(std::string(e.what()).find("'no_such_clip'"), std::string::npos) << e.what();
    }
    // The new clip has to be found before the field is assigned, so "button" survives the failure.
    EXPECT_EQ(src.clip->name(), "button") << "a failed read leaves the field";
    EXPECT_THROW(readField(*type, &src, "clip", 3, ctx), FieldError);
    EXPECT_THROW(readField(*type, &src, "clip", "../button", ctx), FieldError);
    // Null is a valid value that clears the field, and an empty field is written back as null.
    readField(*type, &src, "clip", nullptr, ctx);
    EXPECT_FALSE(src.clip);
    EXPECT_TRUE(type->field("clip")->write(&src, out).is_null());
    setAssetsDir(saved);
}

}  // namespace
}  // namespace zel

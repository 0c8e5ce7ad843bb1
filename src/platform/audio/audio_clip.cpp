/*
 * Finds sound clips by name and describes them by length, rate, channels and sample count, without
 * decoding audio. AudioClip::load checks the name, looks in the cache, then in the folder's
 * clips.json, and last in the header of a WAV file. One mutex guards both the cached clips and the
 * parsed lists, and the helpers that touch them run with it held. Failures are reported as a null
 * clip or false plus an optional reason, except in create, which throws.
 */
#include "platform/audio/audio_clip.h"

#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/scene/json_file.h"
#include "platform/store/atomic_file.h"

#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace zel {

// The constructor has to be public for make_shared, yet it takes this type, which the header only
// declares. Code that sees just the header cannot make one, so clips come from the static
// functions.
struct AudioClip::Private {};

AudioClip::AudioClip(const Private&, std::string name, double length, int frequency, int channels, int64_t samples)
    : name_(std::move(name)), length_(length), frequency_(frequency), channels_(channels), samples_(samples) {}

namespace {

namespace fs = std::filesystem;

// Returns false so that a check can report and leave in one statement. Callers may pass a null
// error when they do not want the reason.
bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

constexpr double kMaxLength = 24 * 3600;  // seconds; longer "clips" are mistakes

// The parsed clips.json of one assets folder.
struct Manifest {
    bool present = false;
    std::string error;  // the file exists but cannot be used
    nlohmann::json entries = nlohmann::json::object();
};

// Keys include the audio folder, so after a change of assets folder the same name does not return
// a clip from the old one.
struct Cache {
    std::mutex mutex;
    std::map<std::string, Manifest> manifests;                       // by audio folder
    std::map<std::pair<std::string, std::string>, AudioClipPtr> clips;  // by (audio folder, name)
};

Cache& cache() {
    static Cache c;
    return c;
}

// The caller must hold the cache mutex. The file is read once per folder, and the outcome is
// remembered even when it is missing or unusable, so an error is logged once and edits are not
// seen until clearCache. The returned reference survives later insertions, as map nodes do not
// move, but not clearCache.
const Manifest& manifestOf(Cache& c, const fs::path& audioDir) {
    auto [it, added] = c.manifests.try_emplace(audioDir.string());
    Manifest& m = it->second;
    if (!added) return m;
    fs::path file = audioDir / "clips.json";
    if (fileKind(file) == FileKind::Missing) return m;
    m.present = true;
    try {
        nlohmann::json j = readJsonFile(file);
        // On a bad file the entries stay an empty object, so every lookup misses and load falls
        // back to WAV files.
        if (j.is_object()) m.entries = std::move(j);
        else m.error = file.string() + " is not an object of clip name -> settings";
    } catch (const SceneError& e) {
        m.error = e.what();
    }
    if (!m.error.empty()) log::error("audio clips: {}", m.error);
    return m;
}

// Also accepts whole numbers written as floats: 44100.0 gives 44100, while 0, 44100.5 and strings
// give nothing. The upper bound on the float keeps the cast in range.
std::optional<long long> positiveInt(const nlohmann::json& j) {
    if (j.is_number_integer() && j.get<long long>() > 0) return j.get<long long>();
    if (j.is_number_float()) {
        double d = j.get<double>();
        if (std::isfinite(d) && d >= 1 && std::floor(d) == d && d < 1e9) return static_cast<long long>(d);
    }
    return std::nullopt;
}

}  // namespace

AudioClipPtr AudioClip::fromListEntry(const std::string& name, const nlohmann::json& e, std::string* error) {
    auto bad = [&](const std::string& why) {
        fail(error, "clips.json entry '" + name + "': " + why);
        return nullptr;
    };
    if (!e.is_object()) return bad("expected an object with length, frequency and channels");
    auto length = e.find("length");
    if (length == e.end() || !length->is_number() || !std::isfinite(length->get<double>()) ||
        length->get<double>() <= 0 || length->get<double>() > kMaxLength)
        return bad("length must be a positive number of seconds, at most a day");
    // The default applies only when the key is absent. A key that is present but unusable, null
    // included, makes positiveInt return nothing and the entry is refused.
    std::optional<long long> freq = e.contains("frequency") ? positiveInt(e["frequency"]) : 44100;
    if (!freq || *freq > 1'000'000) return bad("frequency must be a whole number of hertz, 1 to 1000000");
    std::optional<long long> ch = e.contains("channels") ? positiveInt(e["channels"]) : 1;
    if (!ch || *ch > 64) return bad("channels must be a whole number, 1 to 64");
    double len = length->get<double>();
    // Half a second at 44100 Hz gives 22050 frames. With the limits above the product is at most
    // 86400 * 1000000, which fits easily in 64 bits.
    return std::make_shared<const AudioClip>(AudioClip::Private{}, name, len, static_cast<int>(*freq),
                                             static_cast<int>(*ch), std::llround(len * static_cast<double>(*freq)));
}

namespace {

// Builds the value byte by byte, so it does not depend on the host's byte order: 44 AC 00 00 in
// hex gives 44100. The casts come before the shifts because shifting a high byte by 24 could
// overflow a signed int.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool AudioClip::validName(const std::string& name, std::string* error) {
    if (name.empty()) return fail(error, "an audio clip name is empty");
    if (name.front() == '/') return fail(error, "an audio clip name must be relative to the audio folder");
    size_t start = 0;
    // The bound is inclusive so that a trailing slash is caught: for "sfx/" the second round
    // starts at 4, equal to the size, and finds an empty part.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string_view part(name.data() + start, end - start);
        if (part.empty() || part == "." || part == "..")
            return fail(error, "audio clip name '" + name + "' has an empty, '.' or '..' folder part");
        start = end + 1;
    }
    // Reading the bytes as unsigned lets UTF-8 names through; as signed chars, their high bytes
    // could be negative and fall below 0x20.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '\\' || c == ':')
            return fail(error, "audio clip name '" + name + "' holds a control character, '\\' or ':'");
    }
    return true;
}

AudioClipPtr AudioClip::load(const std::string& name, std::string* error) {
    if (!validName(name, error)) return nullptr;
    const fs::path audioDir = assetsDir() / "audio";
    Cache& c = cache();
    // Held through the file reading too, so two threads asking for the same new name end up
    // sharing one clip.
    std::lock_guard lock(c.mutex);
    auto key = std::make_pair(audioDir.string(), name);
    // Only successes are stored. A name that failed is looked up again on the next call, so a WAV
    // file added in the meantime is found.
    if (auto it = c.clips.find(key); it != c.clips.end()) return it->second;

    AudioClipPtr clip;
    const Manifest& m = manifestOf(c, audioDir);
    // A listed entry takes precedence over a WAV file of the same name, and an unusable entry is
    // an error, not a reason to try the file.
    if (auto e = m.entries.find(name); e != m.entries.end()) {
        clip = fromListEntry(name, *e, error);
        if (!clip) return nullptr;
    } else {
        fs::path wav = audioDir / (name + ".wav");
        std::error_code ec;
        if (!fs::is_regular_file(wav, ec)) {
            std::string why = "no entry in clips.json and no file " + wav.string();
            if (!m.error.empty()) why += " (clips.json cannot be used: " + m.error + ")";
            fail(error, why);
            return nullptr;
        }
        WavInfo info;
        std::string why;
        if (!readWavHeader(wav, info, &why)) {
            fail(error, why);
            return nullptr;
        }
        // readWavHeader has ruled out a zero rate, so the division is sound. The cast keeps the
        // fraction: 22050 frames at 44100 Hz last 0.5 seconds.
        clip = std::make_shared<const AudioClip>(Private{}, name,
                                                 static_cast<double>(info.frames) / info.frequency, info.frequency,
                                                 info.channels, info.frames);
    }
    c.clips.emplace(key, clip);
    return clip;
}

AudioClipPtr AudioClip::create(std::string name, double lengthSeconds, int frequency, int channels) {
    // The finite test catches NaN, which would pass both comparisons after it.
    if (!std::isfinite(lengthSeconds) || lengthSeconds <= 0 || lengthSeconds > kMaxLength)
        throw std::invalid_argument("audio clip '" + name + "': length must be positive, at most a day");
    if (frequency < 1 || frequency > 1'000'000 || channels < 1)
        throw std::invalid_argument("audio clip '" + name + "': frequency and channels must be at least 1");
    int64_t samples = std::llround(lengthSeconds * frequency);
    return std::make_shared<const AudioClip>(Private{}, std::move(name), lengthSeconds, frequency, channels, samples);
}

// Dropping the lists as well makes the next load read clips.json again.
void AudioClip::clearCache() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.clips.clear();
    c.manifests.clear();
}

bool readWavHeader(const fs::path& file, WavInfo& out, std::string* error) {
    const std::string where = file.string() + ": ";
    // Never open what is not a regular file: a FIFO would block here.
    if (fileKind(file) != FileKind::Regular) return fail(error, where + "is not a regular file");
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(error, where + "cannot be opened");
    std::error_code ec;
    const uint64_t fileSize = fs::file_size(file, ec);
    if (ec) return fail(error, where + "cannot be read: " + ec.message());
    return readWavHeader(in, fileSize, file.string(), out, error);
}

// Walks the chunks after the 12-byte RIFF header until both the format and the data chunk are
// found, in either order, and skips the others. The sample data itself is not read; only its size
// matters.
bool readWavHeader(std::istream& in, uint64_t fileSize, const std::string& label, WavInfo& out, std::string* error) {
    const std::string where = label + ": ";

    unsigned char riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), 12) || std::string_view(reinterpret_cast<char*>(riff), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<char*>(riff) + 8, 4) != "WAVE")
        return fail(error, where + "not a RIFF/WAVE file");

    bool haveFmt = false, haveData = false;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    uint64_t dataBytes = 0;
    uint64_t pos = 12;
    // Requiring room for the 8-byte chunk header also keeps the subtraction for the available
    // bytes from wrapping below zero.
    while (!(haveFmt && haveData) && pos + 8 <= fileSize) {
        unsigned char head[8];
        in.seekg(static_cast<std::streamoff>(pos));
        if (!in.read(reinterpret_cast<char*>(head), 8)) break;
        std::string_view id(reinterpret_cast<char*>(head), 4);
        const uint64_t size = le32(head + 4);
        const uint64_t body = pos + 8;
        const uint64_t available = fileSize - body;
        if (id == "fmt ") {
            if (size < 16 || available < 16) return fail(error, where + "format chunk is truncated");
            unsigned char f[16];
            if (!in.read(reinterpret_cast<char*>(f), 16)) return fail(error, where + "format chunk is truncated");
            format = le16(f);
            channels = le16(f + 2);
            rate = le32(f + 4);
            blockAlign = le16(f + 12);
            bits = le16(f + 14);
            // The 16 bytes already read are followed by 8 bytes of extension fields, so the
            // sub-format starts at byte 24 of the chunk, which is offset 8 in this buffer. Hence
            // the minimum size of 26.
            if (format == 0xFFFE) {  // extensible: the real format is the sub-format's first two bytes
                unsigned char ext[10];
                if (size < 26 || available < 26 || !in.read(reinterpret_cast<char*>(ext), 10))
                    return fail(error, where + "extensible format chunk is truncated");
                format = le16(ext + 8);
            }
            haveFmt = true;
        } else if (id == "data") {
            // Streamed files may say 0xFFFFFFFF; only what is really there counts.
            dataBytes = std::min(size, available);
            haveData = true;
        }
        // Chunks are padded to an even length and the padding is not part of the size: a 17-byte
        // body starting at 20 puts the next header at 38. The uncut size is used, so a chunk that
        // claims more than the file holds ends the loop.
        pos = body + size + (size & 1);
    }
    if (!haveFmt) return fail(error, where + "no format chunk");
    if (!haveData) return fail(error, where + "no data chunk");
    if (format != 1 && format != 3) return fail(error, where + "unsupported sample format " + std::to_string(format));
    if (channels == 0 || rate == 0 || blockAlign == 0 || bits == 0)
        return fail(error, where + "format chunk gives no channels, rate, block size or sample size");
    if (rate > 1'000'000) return fail(error, where + "sample rate " + std::to_string(rate) + " is implausible");
    // Sample sizes round up to whole bytes: 12 bits take 2 bytes, so stereo needs a block of at
    // least 4.
    if (blockAlign < channels * ((bits + 7) / 8))
        return fail(error, where + "block size is too small for the channels and sample size");
    // An incomplete last block is dropped: 10 bytes in blocks of 4 make 2 frames.
    const uint64_t frames = dataBytes / blockAlign;
    if (frames == 0) return fail(error, where + "holds no samples");
    // The result is written only after every check has passed, so a failed call leaves the
    // caller's WavInfo untouched.
    out.channels = channels;
    out.frequency = static_cast<int>(rate);
    out.bitsPerSample = bits;
    out.frames = static_cast<int64_t>(frames);
    return true;
}

}  // namespace zel

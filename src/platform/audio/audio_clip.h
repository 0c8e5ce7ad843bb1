#pragma once
// Audio clips: named, immutable sound resources. Headless runs need only their metadata, which
// comes from assets/audio/clips.json, an object of name -> {"length": seconds, "frequency": hz,
// "channels": n} (frequency defaults to 44100, channels to 1); a name not listed there is read
// from the header of assets/audio/<name>.wav.
// Loaded clips are cached per assets folder and name, so every holder shares one clip.
//
// In scene files a clip field is written as the clip's name (a string), or null for none.
#include "platform/reflect/field_traits.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

namespace zel {

class AudioClip {
public:
    // The clip named `name`, or nullptr when there is none; then *error (when given) says why.
    // Names are relative to assets/audio, with '/' between folders; "..", absolute paths and
    // backslashes are refused.
    static std::shared_ptr<const AudioClip> load(const std::string& name, std::string* error = nullptr);
    // A clip made in code (not cached). Throws std::invalid_argument for a length that is not
    // positive and finite or longer than a day, a frequency outside 1..1000000 or no channels.
    static std::shared_ptr<const AudioClip> create(std::string name, double lengthSeconds, int frequency,
                                                   int channels);
    // One entry of clips.json as load() reads it (not cached); nullptr with the reason when unusable.
    static std::shared_ptr<const AudioClip> fromListEntry(const std::string& name, const nlohmann::json& entry,
                                                          std::string* error = nullptr);
    // Forgets every loaded clip (and the parsed clips.json); holders keep theirs.
    static void clearCache();

    // Whether `name` may name a clip; false with the reason otherwise.
    static bool validName(const std::string& name, std::string* error = nullptr);

    const std::string& name() const { return name_; }
    float length() const { return static_cast<float>(length_); }
    double lengthSeconds() const { return length_; }
    int frequency() const { return frequency_; }
    int channels() const { return channels_; }
    // Sample frames per channel.
    int64_t samples() const { return samples_; }

    struct Private;
    AudioClip(const Private&, std::string name, double length, int frequency, int channels, int64_t samples);

private:
    std::string name_;
    double length_;
    int frequency_;
    int channels_;
    int64_t samples_;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

// What the header of a WAV file tells. False with the reason for a file that is not a readable
// PCM or float WAV, or that holds no samples.
struct WavInfo {
    int channels = 0;
    int frequency = 0;
    int bitsPerSample = 0;
    int64_t frames = 0;
};
bool readWavHeader(const std::filesystem::path& file, WavInfo& out, std::string* error = nullptr);
// The same from a stream of `size` bytes; `label` names it in the reason.
bool readWavHeader(std::istream& in, uint64_t size, const std::string& label, WavInfo& out,
                   std::string* error = nullptr);

template <>
struct FieldTraits<std::shared_ptr<const AudioClip>> {
    static const char* name() { return "audio clip"; }
    static void read(std::shared_ptr<const AudioClip>& v, const nlohmann::json& j, ReadContext&) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        if (!j.is_string()) detail::wrongType("an audio clip name (a string)", j);
        std::string why;
        auto clip = AudioClip::load(j.get<std::string>(), &why);
        if (!clip) throw FieldError("unknown audio clip '" + j.get<std::string>() + "': " + why);
        v = std::move(clip);
    }
    static nlohmann::json write(const std::shared_ptr<const AudioClip>& v, WriteContext&) {
        return v ? nlohmann::json(v->name()) : nlohmann::json();
    }
    static void remap(std::shared_ptr<const AudioClip>&, const RemapFn&) {}
};

}  // namespace zel

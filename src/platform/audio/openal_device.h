#pragma once
// The OpenAL Soft output under the audio model. Every voice is one OpenAL source, relative to
// the listener (which stays at the origin, facing forward): the model hands over listener-space
// positions and gains that already hold the source volume, the listener volume and the distance
// attenuation, so OpenAL's own distance model is off (AL_NONE) and the positions serve for
// panning only. The model's reference distance (AudioSource::minDistance) therefore never reaches
// OpenAL.
//
// Buffers come from assets/audio/<clip name>.wav, loaded once per file and kept while the device
// lives. A clip with no file (or an unreadable one, which is logged once) plays silence: its
// voice takes no OpenAL source and the model times it as usual. Positional voices need mono
// buffers: a stereo (or wider) clip is played from a mono downmix as soon as its voice is given
// a position away from the listener. When OpenAL runs out of sources, createVoice returns 0 and
// the model asks again next frame.
//
// OpenAlAudioDevice::open() returns null when no output opens (alcOpenDevice fails); then the
// game keeps its NullAudioDevice and runs silent: useOpenAlAudio() does that and writes one log
// line (at information level: a machine with no sound output is not a fault of the game).
// Windowed runs call it at start-up, before the first scene loads; headless runs never do.
#include "platform/audio/audio_device.h"
#include "platform/math/math.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace zel {

class AudioSystem;

class OpenAlAudioDevice final : public AudioDevice {
public:
    // Opens the default output, or the one named. Null (and *error says why) when none opens.
    static std::unique_ptr<OpenAlAudioDevice> open(const std::string& deviceName = {}, std::string* error = nullptr);
    ~OpenAlAudioDevice() override;
    OpenAlAudioDevice(const OpenAlAudioDevice&) = delete;
    OpenAlAudioDevice& operator=(const OpenAlAudioDevice&) = delete;

    VoiceId createVoice(const AudioClip& clip) override;
    void destroyVoice(VoiceId voice) override;
    void setGain(VoiceId voice, float gain) override;
    void setPitch(VoiceId voice, float pitch) override;
    void setPosition(VoiceId voice, const Vector3& listenerSpace) override;
    void setLoop(VoiceId voice, bool loop) override;
    void seek(VoiceId voice, double seconds) override;
    void play(VoiceId voice) override;
    void pause(VoiceId voice) override;
    void stop(VoiceId voice) override;
    long dropUnusedSounds() override;
    // OpenAL Soft's device pause (ALC_SOFT_pause_device): the mixer and the output stop. Without
    // the extension only the flag changes (every voice is paused by the model anyway).
    void setOutputPaused(bool paused) override;

    // What OpenAL holds for a voice (diagnostics and tests).
    struct VoiceState {
        bool exists = false;
        bool audible = false;  // has an OpenAL source (false for silent clips)
        int channels = 0;      // of the buffer it plays
        bool playing = false, paused = false;
        float gain = 0, pitch = 0;
        bool loop = false;
        Vector3 position{0.f};  // OpenAL's axes: x right, y up, z backwards
        double offset = 0;      // seconds into the buffer
    };
    VoiceState inspect(VoiceId voice) const;
    std::vector<VoiceId> voiceIds() const;  // ascending
    int liveVoices() const { return static_cast<int>(voices_.size()); }
    int loadedBuffers() const { return static_cast<int>(buffers_.size()); }
    const std::string& deviceName() const { return name_; }
    // Seconds of sound the output has mixed since it opened (ALC_SOFT_device_clock; -1 without
    // it): it stands still while the device is paused.
    double outputSeconds() const;

private:
    struct Buffer {
        unsigned id = 0;      // native channels (mono, or stereo for two and more)
        unsigned mono = 0;    // a downmix, made on first positional use of a wider clip
        int channels = 0;
        double seconds = 0;
        std::string file;
    };
    struct Voice {
        unsigned source = 0;  // 0: silent
        Buffer* buffer = nullptr;
        bool onMono = false;
        bool loop = false;
        bool started = false;   // played since the last stop or seek (a natural end stays ended)
        bool pastEnd = false;   // seeked beyond the end of a clip that does not loop
    };

    OpenAlAudioDevice(ALCdevice_struct* device, ALCcontext_struct* context, std::string name);
    void bind() const;
    Buffer* bufferFor(const AudioClip& clip);
    unsigned monoOf(Buffer& b);
    Voice* find(VoiceId id);

    ALCdevice_struct* device_;
    ALCcontext_struct* context_;
    std::string name_;
    std::unordered_map<std::string, std::unique_ptr<Buffer>> buffers_;  // by file; null entry: silent
    std::unordered_map<VoiceId, Voice> voices_;
    VoiceId last_ = 0;
};

// Gives `audio` an OpenAL device (the default output, or the one named). When none opens, the
// null device stays, the game runs silent, and one line says so. Returns whether a device opened.
bool useOpenAlAudio(AudioSystem& audio, const std::string& deviceName = {});

}  // namespace zel

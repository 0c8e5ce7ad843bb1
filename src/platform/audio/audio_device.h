#pragma once
// The sound output under the audio model. The AudioSystem keeps all the bookkeeping (play
// positions, ends, one-shots, listener pause, gains) and tells a device only what each voice
// should do; a device plays voices and never decides anything. Headless runs use NullAudioDevice.
//
// A voice is one playing sound: a source's clip, or one of its one-shots. The gain given already
// holds the source volume, the listener volume and the distance attenuation, so a device must not
// attenuate by distance again; the position is the source relative to the listener, in listener
// axes (x right, y up, z forward; the origin for 2D sounds), and serves for panning only.
#include "platform/math/math.h"

#include <cstdint>

namespace zel {

class AudioClip;

using VoiceId = uint32_t;  // 0 is never a voice

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // A new, stopped voice that plays `clip` from its start; 0 when the device cannot make one
    // (the system asks again next frame).
    virtual VoiceId createVoice(const AudioClip& clip) = 0;
    virtual void destroyVoice(VoiceId voice) = 0;
    virtual void setGain(VoiceId voice, float gain) = 0;    // 0..1
    virtual void setPitch(VoiceId voice, float pitch) = 0;  // playback rate factor, 0..3
    virtual void setPosition(VoiceId voice, const Vector3& listenerSpace) = 0;
    virtual void setLoop(VoiceId voice, bool loop) = 0;
    virtual void seek(VoiceId voice, double seconds) = 0;
    virtual void play(VoiceId voice) = 0;   // from where it is (its start, or where it paused)
    virtual void pause(VoiceId voice) = 0;  // keeps the position
    virtual void stop(VoiceId voice) = 0;   // back to the start
    // The system is short of memory: frees the decoded sounds no voice plays (they are read
    // again when next needed). Returns how many went.
    virtual long dropUnusedSounds() { return 0; }
    // The whole output stops (the app went to the background: a phone expects its sound device
    // idle) or starts again; the voices keep their state through it.
    virtual void setOutputPaused(bool paused) { outputPaused_ = paused; }
    bool outputPaused() const { return outputPaused_; }

protected:
    bool outputPaused_ = false;
};

// The headless device: hands out voices and plays nothing.
class NullAudioDevice final : public AudioDevice {
public:
    VoiceId createVoice(const AudioClip&) override {
        ++live_;
        return ++last_;
    }
    void destroyVoice(VoiceId) override { --live_; }
    void setGain(VoiceId, float) override {}
    void setPitch(VoiceId, float) override {}
    void setPosition(VoiceId, const Vector3&) override {}
    void setLoop(VoiceId, bool) override {}
    void seek(VoiceId, double) override {}
    void play(VoiceId) override {}
    void pause(VoiceId) override {}
    void stop(VoiceId) override {}
    // Voices created and not yet destroyed.
    int liveVoices() const { return live_; }

private:
    VoiceId last_ = 0;
    int live_ = 0;
};

}  // namespace zel

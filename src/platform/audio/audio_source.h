#pragma once
// A sound emitter on a game object. The clip plays from Play() until Stop(), until its end when
// not looping, or until the source is disabled; PlayOneShot() layers extra sounds over it.
//
// Play positions run on real (unscaled) time times the pitch: the game's time scale does not
// slow sounds, a paused listener (AudioListener::setPause) holds every one of them.
// Registered as "AudioSource"; scene fields: clip (a clip name), volume, pitch, loop,
// playOnAwake, mute, minDistance, maxDistance, spatialBlend. Methods by name: Play, Pause,
// UnPause, Stop.
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_device.h"
#include "platform/core/component.h"

#include <cmath>
#include <optional>
#include <vector>

namespace zel {

class AudioSystem;

class AudioSource : public Component {
public:
    AudioClipPtr clip;
    float volume = 1;         // 0..1 (outside values are clamped where used)
    float pitch = 1;          // playback rate factor; used clamped to 0..3
    bool loop = false;
    bool playOnAwake = true;  // plays the clip each time the source is enabled
    bool mute = false;
    float minDistance = 1;    // full gain up to here (3D)
    float maxDistance = 500;  // the gain stops falling here (3D)
    float spatialBlend = 0;   // 0 = 2D (no distance attenuation), 1 = 3D

    ~AudioSource() override;

    // Plays the clip: from time() when stopped, from its start when already playing or paused.
    // A disabled source, or one with no clip, does nothing (a warning says so).
    void Play();
    // Holds the clip and the one-shots where they are.
    void Pause();
    void UnPause();
    // Stops the clip and the one-shots; the play position goes back to 0.
    void Stop();
    // Plays `clip` once over whatever plays, at volume × volumeScale, with this source's pitch
    // and position. Ends by itself; Stop ends it too.
    void PlayOneShot(AudioClipPtr oneShot, float volumeScale = 1);
    // Plays a clip at a point in the current world through a temporary 3D source, whose object
    // destroys itself when the sound is over (on sound time: a time scale does not cut it short).
    // Returns that object, or nullptr when there is no clip.
    static GameObject* PlayClipAtPoint(AudioClipPtr clip, const Vector3& position, float volume = 1);

    // The clip or a one-shot is playing (not paused).
    bool isPlaying() const;
    bool isPaused() const;
    // Play position of the clip in seconds; settable (clamped to the clip) whether playing or not.
    float time() const;
    void setTime(float seconds);
    int64_t timeSamples() const;
    int oneShotCount() const { return static_cast<int>(oneShots_.size()); }
    // What the listener hears of the clip now, 0..1: volume × listener volume × attenuation.
    float effectiveGain() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    struct Voice {
        AudioClipPtr clip;
        double position = 0;
        float volumeScale = 1;
        bool paused = false;
        // What the device was last told.
        VoiceId device = 0;
        bool seekPending = true;
        bool sentPlaying = false;
        bool sentLoop = false;
        float sentGain = -1, sentPitch = -1;
        Vector3 sentPosition{NAN};
    };

    void releaseAll();
    void release(Voice& v);
    bool canPlay(const AudioClipPtr& c, const char* what) const;

    AudioSystem* system_ = nullptr;  // while enabled
    std::optional<Voice> main_;      // the clip, while playing or paused
    double stoppedTime_ = 0;         // where Play() starts when stopped
    std::vector<Voice> oneShots_;
    bool destroyWhenDone_ = false;   // temporary source of PlayClipAtPoint
    friend class AudioSystem;
};

}  // namespace zel

#pragma once
// The sound player of a scene: starts or pauses the scene's music and ambient sources by the
// player's music and sound switches (progress store `music`, `sound`: 1 = on), plays the
// interface cues at the listening camera and sets the boost sound's volume for the car.
//
// The cues are one rule: with sound off nothing plays and nothing is logged; a missing clip or
// camera is the warning "Audio Clip Or AudioListner Missing!". The last sound player to start
// is `instance`.
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/component.h"
#include "platform/render/camera.h"

#include <map>
#include <string>
#include <vector>

namespace zel {

class PlaySound : public Component {
public:
    static inline Ref<PlaySound> instance;

    Ref<Camera> audio_listner_camera;
    std::vector<Ref<AudioSource>> awakeAudioSources;  // music, by the music switch
    std::vector<Ref<AudioSource>> awakeSoundSources;  // ambient, by the sound switch
    AudioClipPtr buttonClickSound;
    AudioClipPtr buttonOneSound, buttonTwoSound, buttonThreeSound;
    AudioClipPtr buttonWhooshSound;
    AudioClipPtr buttonWrongWaySound;
    AudioClipPtr buttonStatAnimationSound;
    AudioClipPtr buttonNosPickUpSound;
    Ref<AudioSource> NosSound;  // the source on this object, taken on the first frame

    void start() override;

    void BgMusicCheck();
    void soundCheck();
    void PauseBgMusic();
    void PlayButtonSound();
    void PlayOneSound();
    void PlayTwoSound();
    void PlayThreeSound();
    void PlayWhooshSound();
    void PlayWrongWaySound();
    void PlayStatAnimationSound();
    void PlayNosPicUpSound();
    // Any other cue of the scene's (the splash's sting), by the same rule as the named ones.
    void PlayCue(const AudioClipPtr& clip) { playCue(clip); }
    void PlayClipAtPoint(const AudioClipPtr& clip, const Vector3& position, float volume);
    static void PlayEffect(AudioSource* audioSrc, const AudioClipPtr& clip, float volume, bool loop);
    static void PlayOneShot(AudioSource* audioSrc, const AudioClipPtr& clip, float volume, bool loop);
    void play_boost_sound();
    void off_boost_sound();

    // What was played this scene, by clip name (the run report's "sound").
    const std::map<std::string, int>& cuesPlayed() const { return cues_; }

private:
    void playCue(const AudioClipPtr& clip);
    std::map<std::string, int> cues_;
};

// Static copies of the two switches and the preference toggles that write them.
class AudioSetting : public Component {
public:
    static inline int background = 1;
    static inline int soundEffects = 1;

    void start() override;
    static int ToggleSaveSoundEffectsSettings();
    static int ToggleSaveBackgroundSoundSettings();
};

}  // namespace zel

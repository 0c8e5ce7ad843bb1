// The sound player and AudioSetting. Which switches decide what plays: the progress store's
// `sound` and `music` (data/data_utility.h), loaded from the save file at launch and read at
// every check here; the settings store's "SFX" and "BackgroundSound" are only written, by
// AudioSetting's toggles below, and never read back to decide anything. Both exist because the
// switches are progress saved with the rest of it, and the two keys belong to the stored
// preferences, which keep them as they are.
#include "audio/PlaySound.h"

#include "data/data_utility.h"
#include "data/prefs_keys.h"
#include "platform/app/report.h"
#include "platform/audio/audio_listener.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/store/prefs.h"

namespace zel {

// The strings are the names by which the registry knows these members, so they are data as well as
// code: the spelling audio_listner_camera has to match wherever the field is set by name.
ZEL_COMPONENT(PlaySound, "PlaySound") {
    t.field("audio_listner_camera", &PlaySound::audio_listner_camera);
    t.field("awakeAudioSources", &PlaySound::awakeAudioSources);
    t.field("awakeSoundSources", &PlaySound::awakeSoundSources);
    t.field("buttonClickSound", &PlaySound::buttonClickSound);
    t.field("buttonOneSound", &PlaySound::buttonOneSound);
    t.field("buttonTwoSound", &PlaySound::buttonTwoSound);
    t.field("buttonThreeSound", &PlaySound::buttonThreeSound);
    t.field("buttonWhooshSound", &PlaySound::buttonWhooshSound);
    t.field("buttonWrongWaySound", &PlaySound::buttonWrongWaySound);
    t.field("buttonStatAnimationSound", &PlaySound::buttonStatAnimationSound);
    t.field("buttonNosPickUpSound", &PlaySound::buttonNosPickUpSound);
    t.field("NosSound", &PlaySound::NosSound);
    t.method("BgMusicCheck", &PlaySound::BgMusicCheck);
    t.method("soundCheck", &PlaySound::soundCheck);
    t.method("PauseBgMusic", &PlaySound::PauseBgMusic);
    t.method("PlayButtonSound", &PlaySound::PlayButtonSound);
    t.method("PlayOneSound", &PlaySound::PlayOneSound);
    t.method("PlayTwoSound", &PlaySound::PlayTwoSound);
    t.method("PlayThreeSound", &PlaySound::PlayThreeSound);
    t.method("PlayWhooshSound", &PlaySound::PlayWhooshSound);
    t.method("PlayWrongWaySound", &PlaySound::PlayWrongWaySound);
    t.method("PlayStatAnimationSound", &PlaySound::PlayStatAnimationSound);
    t.method("PlayNosPicUpSound", &PlaySound::PlayNosPicUpSound);
    t.method("play_boost_sound", &PlaySound::play_boost_sound);
    t.method("off_boost_sound", &PlaySound::off_boost_sound);
}

ZEL_COMPONENT(AudioSetting, "AudioSetting") {}

namespace {

// The switches live in the progress store; without one (a scene started on its own) both are on.
int musicSwitch() { return data_utility::instance ? data_utility::instance->music : 1; }
// Callers compare the result with 1, so any other stored number counts as off.
int soundSwitch() { return data_utility::instance ? data_utility::instance->sound : 1; }

// Off pauses and does not stop, which lets a later on take the UnPause branch. With on set, a list
// holding a playing, a paused and a stopped source leaves the first alone, unpauses the second and
// calls Play on the third.
void applySwitch(const std::vector<Ref<AudioSource>>& sources, bool on) {
    for (const Ref<AudioSource>& r : sources) {
        AudioSource* s = r.get();
        if (!s) continue;  // missing elements are skipped
        if (!on) {
            s->Pause();
        } else if (s->isPaused()) {
            s->UnPause();
        } else if (!s->isPlaying()) {
            s->Play();
        }
    }
}

}  // namespace

void PlaySound::start() {
    instance = this;
    BgMusicCheck();
    soundCheck();
    // The switches work by pausing sources and skipping clips, not through the listener, so the
    // overall volume is full even with both switches off.
    AudioListener::setVolume(1.f);
    // This replaces whatever the registered NosSound field was given before. The boost methods and
    // the report test the reference before using it.
    NosSound = gameObject().GetComponent<AudioSource>();
}

// "Start playing" a source that is already playing keeps it where it is: the music does not
// jump back to its start when a switch is re-applied.
void PlaySound::BgMusicCheck() { applySwitch(awakeAudioSources, musicSwitch() == 1); }
void PlaySound::soundCheck() { applySwitch(awakeSoundSources, soundSwitch() == 1); }

// Pauses the music whatever the switch says and leaves the ambient sources alone. A later
// BgMusicCheck resumes it if the music switch is on.
void PlaySound::PauseBgMusic() {
    for (const Ref<AudioSource>& r : awakeAudioSources) {
        if (AudioSource* s = r.get()) s->Pause();
    }
}

void PlaySound::playCue(const AudioClipPtr& clip) {
    if (soundSwitch() != 1) return;
    Camera* cam = audio_listner_camera.get();
    if (!clip || !cam) {
        log::warn("Audio Clip Or AudioListner Missing!");
        return;
    }
    // The switch is 1 at this point, because the first line returned for any other value, so cues
    // play at volume 1.
    AudioSource::PlayClipAtPoint(clip, cam->transform().position(), static_cast<float>(soundSwitch()));
    // A name not yet in the map starts at 0, so its first play gives 1. Clips that share a name
    // share one count.
    ++cues_[clip->name()];
}

void PlaySound::PlayButtonSound() { playCue(buttonClickSound); }
void PlaySound::PlayOneSound() { playCue(buttonOneSound); }
void PlaySound::PlayTwoSound() { playCue(buttonTwoSound); }
void PlaySound::PlayThreeSound() { playCue(buttonThreeSound); }
void PlaySound::PlayWhooshSound() { playCue(buttonWhooshSound); }
void PlaySound::PlayWrongWaySound() { playCue(buttonWrongWaySound); }
void PlaySound::PlayStatAnimationSound() { playCue(buttonStatAnimationSound); }
void PlaySound::PlayNosPicUpSound() { playCue(buttonNosPickUpSound); }

// Unlike playCue, a missing clip is skipped without a warning, and the position and volume come
// from the caller. The play lands in the same count as the cues.
void PlaySound::PlayClipAtPoint(const AudioClipPtr& clip, const Vector3& position, float volume) {
    if (soundSwitch() != 1 || !clip) return;
    AudioSource::PlayClipAtPoint(clip, position, volume);
    ++cues_[clip->name()];
}

// Static, so it works without a registered player, and for the same reason it adds nothing to the
// cue counts. With loop set, both clip and volume are ignored.
void PlaySound::PlayEffect(AudioSource* audioSrc, const AudioClipPtr& clip, float volume, bool loop) {
    if (soundSwitch() != 1 || !audioSrc) return;
    if (loop) {
        // A loop plays the source's own clip as the scene set it up.
        audioSrc->Play();
        return;
    }
    // The caller's clip wins over the source's own; with neither there is nothing to play.
    const AudioClipPtr picked = clip ? clip : audioSrc->clip;
    if (!picked) return;
    audioSrc->PlayOneShot(picked, volume);
}

void PlaySound::PlayOneShot(AudioSource* audioSrc, const AudioClipPtr& clip, float volume, bool loop) {
    PlayEffect(audioSrc, clip, volume, loop);
}

// Only the volume changes: the source has to be playing already for the boost to be heard.
void PlaySound::play_boost_sound() {
    if (soundSwitch() != 1) return;
    if (AudioSource* s = NosSound.get()) s->volume = 1.f;
}

// No switch test here, unlike play_boost_sound, so a boost can still be silenced after sound was
// turned off while it ran.
void PlaySound::off_boost_sound() {
    if (AudioSource* s = NosSound.get()) s->volume = 0.f;
}

// The copies are static and are taken at this moment, so they are shared by all AudioSetting
// objects.
void AudioSetting::start() {
    AudioListener::setVolume(0.f);
    soundEffects = soundSwitch();
    background = musicSwitch();
    AudioListener::setVolume(1.f);
}

int AudioSetting::ToggleSaveSoundEffectsSettings() {
    Prefs& p = Prefs::instance();
    // Subtracting from 1 flips the copy: 1 is stored as 0, and 0 as 1. The value returned is read
    // back from Prefs after the save.
    p.SetInt(prefs_keys::SFX, 1 - soundEffects);
    p.Save();
    return p.GetInt(prefs_keys::SFX, 0);
}

int AudioSetting::ToggleSaveBackgroundSoundSettings() {
    Prefs& p = Prefs::instance();
    p.SetInt(prefs_keys::BackgroundSound, 1 - background);
    p.Save();
    return p.GetInt(prefs_keys::BackgroundSound, 0);
}

// The scene's sound player: which music and ambient sources play, the cues played, the boost volume.
ZEL_REPORT_SECTION("sound") {
    PlaySound* ps = PlaySound::instance.get();
    // Without a live player the section gives no value at all, which differs from a player with
    // empty lists.
    if (!ps) return std::nullopt;
    auto states = [](const std::vector<Ref<AudioSource>>& list) {
        nlohmann::json a = nlohmann::json::array();
        for (const Ref<AudioSource>& r : list) {
            AudioSource* s = r.get();
            // A null reference is reported as missing and not dropped, so positions in the array
            // match positions in the source list.
            a.push_back(!s ? "missing" : s->isPlaying() ? "playing" : s->isPaused() ? "paused" : "stopped");
        }
        return a;
    };
    nlohmann::json cues = nlohmann::json::object();
    for (const auto& [name, n] : ps->cuesPlayed()) cues[name] = n;
    nlohmann::json out{{"music", states(ps->awakeAudioSources)}, {"ambient", states(ps->awakeSoundSources)}, {"cues", cues}};
    // The key is absent when there is no boost source, while a value of 0 means the source exists
    // and is silent.
    if (AudioSource* nos = ps->NosSound.get()) out["boost_volume"] = nos->volume;
    return out;
}

}  // namespace zel

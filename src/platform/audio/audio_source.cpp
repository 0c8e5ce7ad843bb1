/*
 * Holds what a source should be playing as plain data, one main voice and a list of one-shots,
 * without starting device playback itself. Play and PlayOneShot only fill in voices; AudioSystem,
 * a friend, moves their positions at frame start, drops finished ones and creates the device
 * voices at frame end. system_ is set by AudioSystem::add and cleared by remove, so it doubles as
 * the enabled flag that canPlay tests. A voice's device id has to be released before the voice is
 * dropped or overwritten.
 */
#include "platform/audio/audio_source.h"

#include "platform/audio/audio_system.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"

#include <algorithm>

namespace zel {

ZEL_COMPONENT(AudioSource, "AudioSource") {
    t.field("clip", &AudioSource::clip);
    t.field("volume", &AudioSource::volume);
    t.field("pitch", &AudioSource::pitch);
    t.field("loop", &AudioSource::loop);
    t.field("playOnAwake", &AudioSource::playOnAwake);
    t.field("mute", &AudioSource::mute);
    t.field("minDistance", &AudioSource::minDistance);
    t.field("maxDistance", &AudioSource::maxDistance);
    t.field("spatialBlend", &AudioSource::spatialBlend);
    t.method("Play", &AudioSource::Play);
    t.method("Pause", &AudioSource::Pause);
    t.method("UnPause", &AudioSource::UnPause);
    t.method("Stop", &AudioSource::Stop);
}

AudioSource::~AudioSource() {
    if (system_) system_->remove(*this);
}

// add() sets system_, so it must come before Play(), which canPlay would otherwise refuse.
void AudioSource::onEnable() {
    world().service<AudioSystem>().add(*this);
    if (playOnAwake && clip) Play();
}

// Stop() comes first so that voices are released while system_ is still set; remove() then clears
// it, which turns the later calls in onDestroy and the destructor into no-ops.
void AudioSource::onDisable() {
    Stop();
    if (system_) system_->remove(*this);
    // A temporary source has nothing left to do once it is switched off.
    if (destroyWhenDone_ && !gameObject().isDestroyed()) world().destroy(gameObject());
}

void AudioSource::onDestroy() {
    if (system_) system_->remove(*this);
}

bool AudioSource::canPlay(const AudioClipPtr& c, const char* what) const {
    if (!system_) {
        log::warn("{}: cannot play a disabled audio source on '{}'", what, gameObject().path());
        return false;
    }
    if (!c) {
        log::warn("{}: the audio source on '{}' has no clip to play", what, gameObject().path());
        return false;
    }
    return true;
}

void AudioSource::release(Voice& v) {
    if (system_) system_->releaseVoice(v.device);
    v.device = 0;
}

void AudioSource::releaseAll() {
    if (main_) release(*main_);
    for (Voice& v : oneShots_) release(v);
}

void AudioSource::Play() {
    if (!canPlay(clip, "Play")) return;
    double start = 0;
    // Replacing main_ forgets its device id, so the voice is released first. A stopped source
    // starts at stoppedTime_ only if that lies inside the clip: 2 s set on a 5 s clip starts at 2,
    // but at 0 if the clip was swapped for one of 1.5 s.
    if (main_) release(*main_);
    else if (stoppedTime_ < clip->lengthSeconds()) start = stoppedTime_;
    main_ = Voice{};
    main_->clip = clip;
    main_->position = start;
    stoppedTime_ = 0;
}

void AudioSource::Pause() {
    if (main_) main_->paused = true;
    for (Voice& v : oneShots_) v.paused = true;
}

void AudioSource::UnPause() {
    if (main_) main_->paused = false;
    for (Voice& v : oneShots_) v.paused = false;
}

void AudioSource::Stop() {
    releaseAll();
    main_.reset();
    oneShots_.clear();
    stoppedTime_ = 0;
}

void AudioSource::PlayOneShot(AudioClipPtr oneShot, float volumeScale) {
    if (!canPlay(oneShot, "PlayOneShot")) return;
    Voice v;
    v.clip = std::move(oneShot);
    // A negative or non-finite scale becomes silence. Scales above 1 are kept, as gainOf clamps
    // only the final product.
    v.volumeScale = std::isfinite(volumeScale) && volumeScale > 0 ? volumeScale : 0;
    oneShots_.push_back(std::move(v));
}

GameObject* AudioSource::PlayClipAtPoint(AudioClipPtr c, const Vector3& position, float volume) {
    if (!c) {
        log::warn("PlayClipAtPoint: no clip to play");
        return nullptr;
    }
    World& w = World::current();
    GameObject& go = w.createObject("One shot audio");
    go.transform().setPosition(position);
    auto& s = go.AddComponent<AudioSource>();
    s.clip = std::move(c);
    s.volume = volume;
    s.spatialBlend = 1;
    // Tells AudioSystem::onFrameStart to destroy the object once no voice is left, and onDisable
    // to do so when it is switched off early.
    s.destroyWhenDone_ = true;
    s.Play();
    if (!s.isPlaying()) w.destroy(go);  // could not play: nothing to wait for
    return &go;
}

bool AudioSource::isPlaying() const {
    if (main_ && !main_->paused) return true;
    return std::any_of(oneShots_.begin(), oneShots_.end(), [](const Voice& v) { return !v.paused; });
}

bool AudioSource::isPaused() const {
    if (main_) return main_->paused;
    return !oneShots_.empty() && oneShots_.front().paused;
}

float AudioSource::time() const { return static_cast<float>(main_ ? main_->position : stoppedTime_); }

void AudioSource::setTime(float seconds) {
    // The voice keeps its own clip, which can differ from the field until the next frame start, so
    // the limits come from the voice while there is one.
    const AudioClipPtr& c = main_ ? main_->clip : clip;
    if (!c || !std::isfinite(seconds)) return;
    double t = std::clamp(static_cast<double>(seconds), 0.0, c->lengthSeconds());
    if (main_) {
        main_->position = t;
        main_->seekPending = true;
    } else {
        stoppedTime_ = t;
    }
}

int64_t AudioSource::timeSamples() const {
    const AudioClipPtr& c = main_ ? main_->clip : clip;
    if (!c) return 0;
    // The cap keeps float rounding near the end from giving an index past the clip. At 44100 Hz,
    // 1.5 s gives 66150.
    return std::min(static_cast<int64_t>(static_cast<double>(time()) * c->frequency()), c->samples());
}

float AudioSource::effectiveGain() const { return world().service<AudioSystem>().gainOf(*this); }

}  // namespace zel

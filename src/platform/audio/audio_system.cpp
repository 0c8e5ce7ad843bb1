/*
 * Keeps playback as bookkeeping on the sources and mirrors it to a device. onFrameStart moves the
 * positions and ends what ran out; onFrameEnd then compares the gain, pitch, loop, position and
 * play state each voice should have with what was last sent, and passes on the differences. Device
 * voices are made there on demand, so a source can count as playing while its device id is still
 * 0. The lists hold plain pointers, so a component has to be removed before it dies.
 */
#include "platform/audio/audio_system.h"

#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/log/log.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

float pitchOf(const AudioSource& s) { return mathf::Clamp(finiteOr(s.pitch, 1.f), 0.f, 3.f); }

template <typename T>
void eraseOne(std::vector<T*>& v, T* p) {
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
}

}  // namespace

AudioSystem::AudioSystem(World& world) : world_(world), device_(std::make_unique<NullAudioDevice>()) {}

// Sources may outlive the service, so their back pointers are cleared. The device still exists
// here: members go only after this body.
AudioSystem::~AudioSystem() {
    for (AudioSource* s : sources_) {
        if (s->main_) releaseVoice(s->main_->device);
        for (auto& v : s->oneShots_) releaseVoice(v.device);
        s->system_ = nullptr;
    }
}

void AudioSystem::setDevice(std::unique_ptr<AudioDevice> device) {
    // Runs before device_ is replaced, since an id means something only to the device that gave it
    // out. The zeroed ids make onFrameEnd create the voices anew.
    for (AudioSource* s : sources_) {
        auto drop = [&](AudioSource::Voice& v) {
            releaseVoice(v.device);
            v.seekPending = true;
        };
        if (s->main_) drop(*s->main_);
        for (auto& v : s->oneShots_) drop(v);
    }
    device_ = device ? std::move(device) : std::make_unique<NullAudioDevice>();
    // A device that arrives while the app is in the background has not heard of the pause yet.
    if (background_) device_->setOutputPaused(true);
}

void AudioSystem::setListenerVolume(float v) {
    // A NaN or infinite volume is ignored and the previous one stays.
    if (std::isfinite(v)) volume_ = mathf::Clamp01(v);
}

AudioListener* AudioSystem::listener() const { return listeners_.empty() ? nullptr : listeners_.front(); }

void AudioSystem::add(AudioSource& s) {
    if (std::find(sources_.begin(), sources_.end(), &s) == sources_.end()) sources_.push_back(&s);
    s.system_ = this;
}

void AudioSystem::remove(AudioSource& s) {
    if (s.main_) releaseVoice(s.main_->device);
    for (auto& v : s.oneShots_) releaseVoice(v.device);
    eraseOne(sources_, &s);
    s.system_ = nullptr;
}

void AudioSystem::add(AudioListener& l) {
    if (std::find(listeners_.begin(), listeners_.end(), &l) == listeners_.end()) listeners_.push_back(&l);
}

void AudioSystem::remove(AudioListener& l) { eraseOne(listeners_, &l); }

// Zeroes the caller's id, so a second release does nothing. A Voice that stays in its source after
// this gets a new device voice at the next onFrameEnd.
void AudioSystem::releaseVoice(VoiceId& id) {
    if (!id) return;
    device_->stop(id);
    device_->destroyVoice(id);
    id = 0;
}

float AudioSystem::gainOf(const AudioSource& s, float volumeScale) const {
    if (s.mute) return 0;
    const AudioListener* l = listener();
    if (!l) return 0;
    float g = mathf::Clamp01(finiteOr(s.volume, 0.f)) * (std::isfinite(volumeScale) && volumeScale > 0 ? volumeScale : 0.f) *
              volume_;
    const float blend = mathf::Clamp01(finiteOr(s.spatialBlend, 0.f));
    if (blend > 0) {
        const float minD = std::max(finiteOr(s.minDistance, 1.f), 0.f);
        // Never below minD, so the clamp of the distance has a valid range.
        const float maxD = std::max(finiteOr(s.maxDistance, 500.f), minD);
        float d = vec::Distance(s.transform().position(), l->transform().position());
        float att = 0;
        if (std::isfinite(d)) {
            d = mathf::Clamp(d, minD, maxD);
            // The distance is 0 here only when minDistance is 0 too; that counts as full gain
            // instead of dividing by zero.
            att = d > 0 ? minD / d : 1.f;
        }
        g *= (1 - blend) + blend * att;
    }
    return std::isfinite(g) ? mathf::Clamp01(g) : 0.f;
}

void AudioSystem::onApplicationPause(bool paused) {
    background_ = paused;
    // One-shots are the sound of a moment (a click, a crash): they end here rather than play on
    // when the app comes back. Clips (music, engine loops) are held where they are.
    if (paused) {
        for (AudioSource* s : sources_) {
            for (auto& v : s->oneShots_) releaseVoice(v.device);
            s->oneShots_.clear();
        }
    }
    // Tells the voices now instead of waiting for a frame to end. background_ is already set, so
    // sync sees the new state.
    onFrameEnd();
    // With every voice held, the output itself goes idle until the app comes back.
    device_->setOutputPaused(paused);
}

void AudioSystem::onLowMemory() {
    if (const long n = device_->dropUnusedSounds(); n > 0) log::warn("low memory: freed {} decoded sounds", n);
}

void AudioSystem::onFrameStart() {
    if (paused_ || background_) return;
    const float raw = world_.time().unscaledDeltaTime;
    const double dt = std::isfinite(raw) && raw > 0 ? raw : 0.0;
    // A copy, so that a change to sources_ during the loop cannot invalidate the iteration.
    const auto list = sources_;
    for (AudioSource* s : list) {
        if (s->isDestroyed()) continue;
        const double step = dt * pitchOf(*s);
        if (s->main_) {
            AudioSource::Voice& v = *s->main_;
            // Checked before the pause flag, so swapping the clip ends a paused voice as well.
            bool over = v.clip != s->clip;  // a new clip (or none) stops the old one
            if (!over && !v.paused) {
                v.position += step;
                const double len = v.clip->lengthSeconds();
                if (v.position >= len) {
                    // A 2 s clip at 1.9 s with a step of 0.25 s goes on at 0.15 s. No seek is
                    // requested, because the device loops by itself.
                    if (s->loop) v.position = std::fmod(v.position, len);
                    else over = true;
                }
            }
            if (over) {
                releaseVoice(v.device);
                s->main_.reset();
                s->stoppedTime_ = 0;
            }
        }
        auto& shots = s->oneShots_;
        for (auto& v : shots) {
            if (v.paused) continue;
            v.position += step;
            // The device voice has to go before the erase below, since dropping a Voice does not
            // free it.
            if (v.position >= v.clip->lengthSeconds()) releaseVoice(v.device);
        }
        shots.erase(std::remove_if(shots.begin(), shots.end(),
                                   [](const AudioSource::Voice& v) { return v.position >= v.clip->lengthSeconds(); }),
                    shots.end());
        // A paused or background frame returns before this point, so a temporary object waits as
        // long as its sound does.
        if (s->destroyWhenDone_ && !s->main_ && shots.empty()) world_.destroy(s->gameObject());
    }
}

void AudioSystem::onFrameEnd() {
    const AudioListener* l = listener();
    if (listeners_.size() > 1 && !warnedManyListeners_) {
        log::warn("{} audio listeners are enabled; only the one on '{}' hears", listeners_.size(),
                  l->gameObject().path());
        warnedManyListeners_ = true;
    }
    if (l) warnedNoListener_ = false;
    const Vector3 lp = l ? l->transform().position() : Vector3(0.f);
    // Turns world offsets into the listener's own axes, as the device expects.
    const Quaternion toListener = l ? glm::inverse(l->transform().rotation()) : quat::identity();

    auto sync = [&](AudioSource::Voice& v, float gain, float pitch, bool loop, const Vector3& pos) {
        bool fresh = false;
        if (!v.device) {
            v.device = device_->createVoice(*v.clip);
            // The id stays 0, so the next frame tries again, from wherever the position has moved
            // to by then.
            if (!v.device) return;
            fresh = true;
            v.sentPlaying = false;
        }
        const VoiceId id = v.device;
        // A fresh voice is told everything, since the sent values describe an earlier one or none.
        // The loop flag goes before the seek because OpenAlAudioDevice::seek uses it to choose
        // between wrapping and ending.
        if (fresh || v.sentLoop != loop) device_->setLoop(id, v.sentLoop = loop);
        if (fresh || v.sentGain != gain) device_->setGain(id, v.sentGain = gain);
        if (fresh || v.sentPitch != pitch) device_->setPitch(id, v.sentPitch = pitch);
        if (fresh || v.sentPosition != pos) device_->setPosition(id, v.sentPosition = pos);
        if ((fresh || v.seekPending) && v.position > 0) device_->seek(id, v.position);
        v.seekPending = false;
        const bool want = !v.paused && !paused_ && !background_;
        if (want != v.sentPlaying) {
            if (want) device_->play(id);
            else device_->pause(id);
            v.sentPlaying = want;
        }
    };

    bool anyVoice = false;
    for (AudioSource* s : sources_) {
        if (s->isDestroyed()) continue;
        if (!s->main_ && s->oneShots_.empty()) continue;
        anyVoice = true;
        const float pitch = pitchOf(*s);
        const float blend = mathf::Clamp01(finiteOr(s->spatialBlend, 0.f));
        Vector3 pos(0.f);
        // Blend pulls the source towards the listener: 10 units to the right at blend 0.5 is sent
        // as 5, which pans less.
        if (l && blend > 0) pos = toListener * (s->transform().position() - lp) * blend;
        if (s->main_) sync(*s->main_, gainOf(*s), pitch, s->loop, pos);
        for (auto& v : s->oneShots_) sync(v, gainOf(*s, v.volumeScale), pitch, false, pos);
    }
    if (anyVoice && !l && !warnedNoListener_) {
        log::warn("sounds are playing but no audio listener is enabled: nothing is heard");
        warnedNoListener_ = true;
    }
}

}  // namespace zel

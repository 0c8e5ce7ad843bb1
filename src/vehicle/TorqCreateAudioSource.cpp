/*
 * Gives a sound its own child object, sets the source up while that object is inactive, then
 * starts it and schedules its removal if asked.
 */
#include "vehicle/TorqCreateAudioSource.h"

#include "platform/audio/audio_source.h"
#include "platform/core/world.h"

namespace zel {

AudioSource* TorqCreateAudioSource::NewAudioSource(GameObject& go, const std::string& name, float minDistance,
                                                   float volume, AudioClipPtr clip, bool loop, bool playNow,
                                                   bool destroyWhenFinished) {
    World& world = go.world();
    GameObject& holder = world.createObject(name, &go.transform());
    holder.transform().setLocalPosition(vec::zero);
    holder.transform().setLocalRotation(quat::identity());
    // Set up before it comes alive, so that nothing plays with the wrong settings.
    holder.SetActive(false);
    auto& src = holder.AddComponent<AudioSource>();
    // Keeps activation from starting the clip, so playNow alone decides.
    src.playOnAwake = false;
    src.minDistance = minDistance;
    src.volume = volume;
    src.clip = clip;
    src.loop = loop;
    src.spatialBlend = 1;
    holder.SetActive(true);
    if (playNow && clip) src.Play();
    // A caller that keeps the returned pointer must allow for the source disappearing once this
    // delay has passed.
    if (destroyWhenFinished) world.destroy(holder, clip ? clip->length() : 0.f);
    return &src;
}

}  // namespace zel

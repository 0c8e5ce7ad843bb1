/*
 * Keeps a component in the world's list of listeners while it is enabled, and passes the static
 * volume and pause calls on to the AudioSystem of the current world.
 */
#include "platform/audio/audio_listener.h"

#include "platform/audio/audio_system.h"
#include "platform/core/world.h"
#include "platform/reflect/registry.h"

namespace zel {

ZEL_COMPONENT(AudioListener, "AudioListener") {}

// When onDisable has not run first, registered_ is still true and the system would be left holding
// a dangling pointer.
AudioListener::~AudioListener() {
    if (registered_) {
        if (auto* s = world().findService<AudioSystem>()) s->remove(*this);
    }
}

void AudioListener::onEnable() {
    world().service<AudioSystem>().add(*this);
    registered_ = true;
}

void AudioListener::onDisable() {
    if (!registered_) return;
    if (auto* s = world().findService<AudioSystem>()) s->remove(*this);
    registered_ = false;
}

float AudioListener::volume() { return World::current().service<AudioSystem>().listenerVolume(); }
void AudioListener::setVolume(float v) { World::current().service<AudioSystem>().setListenerVolume(v); }
bool AudioListener::pause() { return World::current().service<AudioSystem>().paused(); }
void AudioListener::setPause(bool paused) { World::current().service<AudioSystem>().setPaused(paused); }

}  // namespace zel

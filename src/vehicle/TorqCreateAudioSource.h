#pragma once
// Sound sources of the car, each on a child object of its own so it sits where the car is.
#include "platform/audio/audio_clip.h"

#include <string>

namespace zel {

class AudioSource;
class GameObject;

struct TorqCreateAudioSource {
    // A child of `go` named `name` at its position and rotation, with a fully positional source of
    // `clip`. `playNow` starts it (a source without a clip stays silent); `destroyWhenFinished`
    // removes the child after the clip's length (at once without a clip).
    static AudioSource* NewAudioSource(GameObject& go, const std::string& name, float minDistance, float volume,
                                       AudioClipPtr clip, bool loop, bool playNow, bool destroyWhenFinished);
};

}  // namespace zel

#pragma once
// Plays a cue each time its object is shown (the splash's sting), through the scene's sound
// player: nothing with sound off, at the listening camera.
#include "platform/audio/audio_clip.h"
#include "platform/core/component.h"

namespace zel {

class CueOnShow : public Component {
public:
    AudioClipPtr clip;

    void onEnable() override;
};

}  // namespace zel

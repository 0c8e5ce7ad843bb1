#pragma once
// The ears of the scene, usually on the main camera: 3D sounds are attenuated by their distance
// from it and panned around it. The first enabled listener is the one that hears; with none
// enabled, nothing is heard. Registered as "AudioListener" (no fields).
//
// volume and pause belong to the world, not to a listener component: they hold across scene
// loads and whether or not a listener exists.
#include "platform/core/component.h"

namespace zel {

class AudioListener : public Component {
public:
    ~AudioListener() override;

    // Master gain of every sound, 0..1.
    static float volume();
    static void setVolume(float v);
    // Holds every sound where it is while true.
    static bool pause();
    static void setPause(bool paused);

    void onEnable() override;
    void onDisable() override;

private:
    bool registered_ = false;
};

}  // namespace zel

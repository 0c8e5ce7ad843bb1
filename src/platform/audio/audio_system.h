#pragma once
// The world's audio service. It tracks the enabled sources and listeners, advances every play
// position at the start of each frame by the frame's unscaled delta × pitch, ends clips that ran
// out and one-shots that finished, destroys the temporary objects of PlayClipAtPoint when their
// sound is over, and at the end of each frame tells the device what every voice should do.
//
// Gain of a voice: volume × volume scale × listener volume × attenuation, clamped to 0..1, where
// attenuation = 1 - blend + blend × minDistance / clamp(distance, minDistance, maxDistance)
// for spatialBlend `blend` (inverse distance, clamped: full gain inside minDistance, no further
// fall beyond maxDistance). Muted sources, and every source while no listener is enabled, are silent.
#include "platform/audio/audio_device.h"
#include "platform/core/world.h"

#include <memory>
#include <vector>

namespace zel {

class AudioListener;
class AudioSource;

class AudioSystem : public WorldService {
public:
    explicit AudioSystem(World& world);
    ~AudioSystem() override;

    // The device voices go to (a NullAudioDevice until one is set). Voices of the old device are
    // destroyed; the new one gets them at the next frame end, at their current positions.
    void setDevice(std::unique_ptr<AudioDevice> device);
    AudioDevice& device() { return *device_; }

    float listenerVolume() const { return volume_; }
    void setListenerVolume(float v);
    bool paused() const { return paused_; }
    void setPaused(bool p) { paused_ = p; }
    // While the app is in the background every clip is held where it is, apart from the game's
    // own pause above, and one-shots end; coming back lets the clips go on (the music resumes).
    bool inBackground() const { return background_; }

    // The listener that hears (the first enabled one), or nullptr.
    AudioListener* listener() const;
    const std::vector<AudioSource*>& sources() const { return sources_; }

    // Gain of a source's voice played at `volumeScale`, as defined above.
    float gainOf(const AudioSource& source, float volumeScale = 1) const;

    void onFrameStart() override;  // advance play positions
    void onFrameEnd() override;    // tell the device
    void onApplicationPause(bool paused) override;  // tells the device at once
    void onLowMemory() override;                    // the device frees the sounds no voice plays
    // Kept by the components themselves.
    void add(AudioSource& s);
    void remove(AudioSource& s);
    void add(AudioListener& l);
    void remove(AudioListener& l);
    void releaseVoice(VoiceId& id);

private:
    World& world_;
    std::unique_ptr<AudioDevice> device_;
    std::vector<AudioSource*> sources_;
    std::vector<AudioListener*> listeners_;
    float volume_ = 1;
    bool paused_ = false;
    bool background_ = false;
    bool warnedNoListener_ = false;
    bool warnedManyListeners_ = false;
};

}  // namespace zel

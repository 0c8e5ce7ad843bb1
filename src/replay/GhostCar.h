#pragma once
// The ghost car: in a level with a stored best run (replays/<level>.zrp, kept by the recorder),
// a translucent copy of that run's car drives it beside the player from the same start, on the
// recorded poses interpolated, on the run's own clock (the recorder's steps since the player's
// car first touched the road). It has no collider and no sound, and is drawn after the opaque
// scene as one mesh (body, glass, lights and wheels baked together): one draw call in each camera.
//
// Not shown when the setting "GhostCar" is 0, while a recording is played back (--replay), or
// when the stored run is of another track. A file that cannot be read is ignored with one
// warning. Sits on the level template's Game_Manager object.
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "replay/replay_file.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zel {

class CarBodyMesh;
class Mesh;

class GhostCar : public Component {
public:
    float opacity = 0.42f;
    Color tint{0.78f, 0.9f, 1.f, 1};  // the copy's colours are drawn this way
    float tintAmount = 0.35f;
    float hideAfter = 3.f;           // seconds after the recorded run's end

    void start() override;
    void lateUpdate() override;

    bool loaded() const { return loaded_; }
    // Why there is no ghost ("no stored run", "switched off", …), empty when there is one.
    const std::string& whyNot() const { return whyNot_; }
    const replay::Replay& run() const { return run_; }
    const std::string& file() const { return file_; }
    bool shown() const;
    // Seconds on the ghost's clock.
    float clock() const { return clock_; }
    // Metres the ghost is ahead of the player along the track (negative: behind), and the same in
    // seconds (how long ago the ghost was where the player is now); none without a track or run.
    std::optional<float> aheadMetres() const;
    std::optional<float> aheadSeconds() const;

    // The copy of a car's look as one car-local mesh: the body's parts and the four wheels,
    // each vertex coloured (the figures of the car template's body).
    static std::shared_ptr<Mesh> bakeLook(const CarBodyMesh& body, const Color& tint, float tintAmount);

private:
    bool load();
    void build();
    float ghostProgressAt(float seconds) const;

    bool loaded_ = false;
    std::string whyNot_;
    std::string file_;
    replay::Replay run_;
    Ref<GameObject> ghost_;
    float clock_ = 0;
    // Distance along the driving line at each pose sample (and the final pose), for the gap.
    std::vector<float> progress_;
};

}  // namespace zel

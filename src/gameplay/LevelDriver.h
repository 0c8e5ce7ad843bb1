#pragma once
// A scripted keyboard player: it drives the level with the arrow keys (and shift to boost) as a
// person does, so a run exercises the keyboard path, the HUD and the level as played. It is a
// fair stand-in for a person:
//   - it knows only what a player sees: the road ahead to `sightDistance` (the lane clear of the
//     hazards on it, its bends, its surface, its ramps and gaps), the car's own speed and heading,
//     and the HUD's buttons and dialogs; how its car answers the keys it has learnt by feel;
//   - it reacts no sooner than `reactionTime` after what it reacts to (it acts on what it saw
//     that long ago, moved on by how the car was moving then);
//   - it presses and releases keys at most `keyChangesPerSecond` times in any second.
// It follows the level's built track (or, without one, the children of `route`, in order), eases
// off for the bends it sees and for what may lie beyond its sight (KeyboardPedals.h), steers
// with taps (KeyboardSteering.h), runs up to a jump at the speed the gap asks, starts a stalled
// engine, backs away when it presses on without moving, takes the respawn dialog's respawn
// after a fall and presses the reposition button when it sees it pulse (RepositionHint: it has
// pressed on without moving) or the car lies on its side.
// A data folder's config/game.json may ask for a slower player ("keyboard_reaction", seconds).
//
// Off unless the setting "keyboard_driver" of the settings file "game" is on (a data folder's
// config/game.json can switch it on for a run) or a test or benchmark switches it on; it presses
// nothing outside play. (The computer driver of --autodrive drives the car directly instead.)
#include "gameplay/KeyBudget.h"
#include "gameplay/KeyboardPedals.h"
#include "gameplay/KeyboardSteering.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "track/TrackDrivingLine.h"

#include <deque>
#include <memory>
#include <vector>

namespace zel {

class TorqCarControllerV2;
class Game_Manager;

class LevelDriver : public Component {
public:
    // Set by tests and benchmarks: every level's keyboard driver drives.
    static inline bool drivesEveryLevel = false;
    // A headless run without a scenario ends a moment after the level is over (set at start-up).
    static inline bool quitWhenOver = false;

    Ref<GameObject> route;
    // A person's limits.
    float sightDistance = 60.f;   // metres of road seen ahead
    float reactionTime = 0.2f;    // seconds from what it sees to what it presses
    int keyChangesPerSecond = 5;  // presses and releases, all keys together
    // How it drives.
    float lateralGrip = 5.5f;     // m/s² of sideways pull it allows itself in a bend
    float braking = 5.f;          // m/s² it reckons on braking with
    float blindSpeed = 22.f;      // m/s it wants to be able to slow to for what lies beyond its sight
    float jumpMargin = 1.2f;      // takes a gap this much faster than it asks ...
    float jumpCeiling = 1.3f;     // ... and no faster than this, so as to land on the road
    float respawnDelay = 1.f;     // seconds it looks at the respawn dialog before pressing

    // What it did (the report's "keyboard_driver" section).
    float progress = 0;           // metres along the road
    float targetSpeed = 0;        // m/s it is aiming for
    float finishTime = -1;        // seconds since the level loaded when it reached the finish
    bool failed = false;
    int respawns = 0, repositions = 0, reversals = 0;
    double strayed = 0, drivenFor = 0;  // squared metres off the lane times seconds, and the seconds
    struct Recovery {
        float at;
        const char* why;  // "fell", "stuck", "tipped"
    };
    std::vector<Recovery> recoveries;

    void awake() override;
    void onDisable() override;
    void update() override;

    const KeyBudget& keys() const { return keys_; }
    // The road it follows (the track's driving line, or one made from the route), or null.
    const track::DrivingLine* line();

private:
    // What the player saw of the car at one moment.
    struct Glance {
        double at = 0;
        Vector3 position{0.f}, velocity{0.f}, forward{0, 0, 1};
        float yawRate = 0;  // degrees per second, positive turning right
        bool grounded = true;
        // Its own hands: the steering keys held, the input axis and the car's steering then.
        int steerKey = 0;
        float axis = 0, steer = 0;
        int pedalKey = 0;
        float pedalAxis = 0, gas = 0, brake = 0;
    };
    void look(TorqCarControllerV2& car, double now);
    const Glance* recalled(double now) const;
    void drive(TorqCarControllerV2& car, const Glance& seen, double now, float dt);
    void useHud(Game_Manager& gm, TorqCarControllerV2& car, double now, float dt);
    void locate(const Vector3& p);

    KeyBudget keys_{5};
    std::deque<Glance> seen_;
    std::unique_ptr<track::DrivingLine> routeLine_;
    const track::DrivingLine* line_ = nullptr;
    bool lineLooked_ = false;
    bool located_ = false;
    Vector3 lastPosition_{0.f};
    float pushing_ = 0;       // seconds of gas without moving
    float backing_ = 0;       // seconds of backing away left
    int triesHere_ = 0;
    float stoppedAt_ = -1e9f;
    float tipped_ = 0, dialog_ = 0, over_ = 0;
    float pedalWaiting_ = 0;  // seconds a pedal change has waited for the steering
    bool budgetSet_ = false;
    keyboard::PedalModel pedals_;  // how the car speeds up and slows, as felt
    keyboard::SteerPulse pulse_;
};

}  // namespace zel

#pragma once
// The computer driver: drives the car it sits on along the level's driving line (the track
// builder's) through the car's own inputs — gas, brake, steer, handbrake, boost — and sets the
// car's `AIController`, so the car reads no player input meanwhile.
//
// Steering aims at a point ahead on the line (further ahead the faster it goes). The speed it
// holds is planned once from the line: no faster than the turn ahead allows with `lateralGrip`,
// braking early enough with `braking`, and never below what the next jump asks at its lip.
// After a fall it takes the respawn dialog's free respawn (then a video, where one is ready);
// when it stops against something with the gas on it backs away, the wheel turned to swing its
// nose towards the line, and tries again, as a player would; stuck or on its side for longer, it
// uses the reposition button.
//
// `--autodrive` puts one on the player's car in every level.
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/math/math.h"

#include <vector>

namespace zel {

class TorqCarControllerV2;
class Game_Manager;
namespace track {
struct DrivingLine;
}

class TorqAICarController : public Component {
public:
    // Set from the command line: the player's car of every level gets a computer driver.
    static inline bool autodrive = false;

    float lateralGrip = 6.5f;       // m/s² of sideways pull it allows itself in a turn
    float braking = 5.5f;           // m/s² it plans to brake with
    float lookAhead = 6.f;          // metres ahead it aims at standing still ...
    float lookAheadTime = 0.45f;    // ... plus this many seconds of travel
    float jumpMargin = 1.12f;       // takes jumps this much faster than they need ...
    float jumpCeiling = 1.3f;       // ... and no faster than this, so as to land on the road
    float reverseAfter = 1.f;       // slower than 1 m/s this long with the gas on: back away ...
    float reverseSeconds = 1.6f;    // ... for this long ...
    int reverseTries = 2;           // ... at most this often in one place, then:
    float stuckSeconds = 4.f;       // slower than 1 m/s this long with the gas on: reposition
    float respawnDelay = 1.f;       // seconds it looks at the respawn dialog before pressing

    // What it is doing (the report shows these).
    float progress = 0;             // metres along the line
    float targetSpeed = 0;          // m/s it is holding
    int respawns = 0, repositions = 0, reversals = 0;
    float finishTime = -1;          // seconds since the level loaded when it reached the finish
    bool failed = false;
    struct Recovery {
        float at;
        const char* why;  // "fell", "stuck", "tipped"
    };
    std::vector<Recovery> recoveries;

    // The computer driver of the current level's car, put on it when it has none yet; null
    // before the level has spawned its car (--autodrive calls it at every frame's start).
    static TorqAICarController* onTheLevelsCar();

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onDisable() override;

    // The speed (m/s) it plans for distance s along the line.
    float plannedSpeed(float s) const;
    TorqCarControllerV2* car() const { return car_; }

private:
    bool findLine();
    void takeWheel();
    void planSpeeds();
    void drive(float dt);
    void recover(Game_Manager& gm, float dt);
    void release();
    void reproject(bool wide);

    TorqCarControllerV2* car_ = nullptr;
    const track::DrivingLine* line_ = nullptr;
    std::vector<float> plan_;
    float topSpeed_ = 0;
    float wheelBase_ = 2.5f;
    float tipped_ = 0, offLine_ = 0, dialog_ = 0;
    float stopped_ = 0;       // seconds it has pressed on without moving (backs away, then repositions)
    float backing_ = 0;       // seconds of backing away left
    int triesHere_ = 0;       // reversals since it last got clear of where it stopped
    float stoppedAt_ = -1e9f; // progress where it last had to back away
    Vector3 lastPosition_{0.f};
    bool havePosition_ = false;
    bool noLineLogged_ = false;
};

}  // namespace zel

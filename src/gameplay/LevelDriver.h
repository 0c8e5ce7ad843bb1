#pragma once
// A scripted keyboard player: it follows the level's route (the children of `route`, in order,
// the last at the finish; without one, the centre line of the level's built track) by pressing and releasing the arrow keys as a player would, easing off
// before sharp turns, so a run exercises the keyboard path, the HUD and the level as played. Off
// unless the setting "keyboard_driver" of the settings file "game" is on (a data folder's
// config/game.json can switch it on for a run) or a test or benchmark switches it on; it presses
// nothing outside play. (The computer driver of --autodrive drives the car directly instead.)
#include "platform/core/component.h"
#include "platform/core/game_object.h"

#include <string>
#include <vector>

namespace zel {

class TrackBuilder;

class LevelDriver : public Component {
public:
    // Set by tests and benchmarks: every level's keyboard driver drives.
    static inline bool drivesEveryLevel = false;

    Ref<GameObject> route;
    float lookAhead = 14.f;       // metres along the route to aim at
    float cruiseSpeed = 300.f;    // car speed units (3 × m/s)
    float cornerSpeed = 36.f;     // speed through a sharp turn
    float steerDeadband = 2.5f;   // degrees of heading error left alone
    int target = 1;               // index of the route point driven to
    float stuckTime = 0;          // seconds spent pushing without moving
    float reverseTime = 0;        // seconds left of backing away from an obstacle

    void awake() override;
    void onDisable() override;
    void update() override;

    // The route's points, in order (taken once, on the first frame that has them).
    const std::vector<Vector3>& points();

private:
    void press(const char* key, bool down);
    void releaseAll();
    bool held_[4] = {false, false, false, false};  // up, down, left, right
    float lineDistance_ = 0;                        // where the car is along a built track
    std::vector<Vector3> points_;
    Ref<TrackBuilder> track_;
};

}  // namespace zel

#pragma once
// Shows a car without driving it: on a car built from the level's own template, it switches
// off everything but the car's looks (meshes, lights, the body builder) as the car wakes up, so
// the garage and the menu show the very car the player will drive while no physics, input,
// engine or sound of it runs.
#include "platform/core/component.h"

#include <string>

namespace zel {

class ShowroomCar : public Component {
public:
    void awake() override;
    // Switches the tree under `root` to display only; returns the number of components switched off.
    static int makeDisplayOnly(GameObject& root);
};

// Puts the player's own car on show under its object: a display-only copy of the template
// `prefix` + the stored car index (car 0 when the stored index has no template).
class ShowroomSlot : public Component {
public:
    std::string prefix = "cars/Car";
    void start() override;
    // The car on show, once placed.
    Ref<GameObject> shown;
};

// Turns its object about the vertical axis (a turntable under a car on show), on real time so a
// paused game still shows it turning.
class Turntable : public Component {
public:
    float degreesPerSecond = 12.f;
    void update() override;
};

}  // namespace zel

#pragma once
// A level controller for car tests: it only counts the car's respawn requests (registered as
// "CarTestLevel" in car_hooks_test.cpp).
#include "gameplay/Game_Manager.h"

namespace zel {

class CarTestLevel : public Game_Manager {
public:
    int respawns = 0;
    void respawn_vehicle() { ++respawns; }
    void awake() override {}
    void onEnable() override {}
    void start() override {}
    void update() override {}
};

}  // namespace zel

// The player's car in a level: copied from the line-up template the garage picked, its figures
// set by car and level, activated a moment after the level starts, and the steering mode and
// camera switched from the HUD.
#include "gameplay/Game_Manager.h"

#include "gameplay/Timer.h"
#include "gameplay/level_support.h"
#include "gameplay/level_tables.h"
#include "garage/Store_Manager.h"
#include "platform/anim/animation.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/templates.h"
#include "platform/ui/image.h"
#include "vehicle/TorqCarControllerV2.h"

namespace zel {

// Picks the template by the garage's index, copies it to startPoint and sets its figures. An empty
// line-up or an empty entry falls back to the car tagged "Player", which keeps its own figures
// because SetVehicleSpecs() is not called for it.
void Game_Manager::enable_car() {
    int index = Store_Manager::current_vehicle_no;
    if (!all_vehicles.empty() && (index < 0 || index >= static_cast<int>(all_vehicles.size()))) {
        // A car index from a damaged save or a foreign caller must not reach past the line-up.
        log::warn("car index {} is outside the level's {} cars: car 0 is spawned", index, all_vehicles.size());
        index = 0;
        // Written back because SetVehicleSpecs() reads the shared index again: with 5 cars and
        // index 7, car 0 would otherwise be spawned but given the figures looked up for 7.
        Store_Manager::current_vehicle_no = 0;
    }
    GameObject* tpl = all_vehicles.empty() ? nullptr : all_vehicles[static_cast<size_t>(index)].get();
    if (tpl) {
        Vector3 at = startPoint ? startPoint->transform().position() : tpl->transform().position();
        Quaternion facing = startPoint ? startPoint->transform().rotation() : tpl->transform().rotation();
        if (!startPoint) log::warn("level '{}' has no startPoint: the car keeps its template's place", level::sceneName());
        current_car = &Instantiate(*tpl, at, facing);
        SetVehicleSpecs();
    } else {
        current_car = world().findWithTag("Player");
    }
}

void Game_Manager::SetVehicleSpecs() {
    TorqCarControllerV2* car = carController();
    if (!car) return;
    // A car and level pair with no entry leaves the figures copied from the template.
    if (auto s = vehicleSpecsFor(Store_Manager::current_vehicle_no, level::sceneName()))
        setSepces(*car, s->engineTorque, s->maxspeed, s->minEngineRPM, s->maxEngineRPM, s->brake);
}

// Takes five floats in a row, with the lower engine speed before the upper one; the compiler
// cannot notice two swapped arguments.
void Game_Manager::setSepces(TorqCarControllerV2& car, float engineTorque, float maxspeed, float minERpm, float maxErpm,
                             float brake) {
    car.engineTorque = engineTorque;
    car.maxspeed = maxspeed;
    car.minEngineRPM = minERpm;
    car.maxEngineRPM = maxErpm;
    car.brake = brake;
}

// Invoked by name shortly after start(). Without a car it returns before scheduling remove_comp,
// so the countdown is not started from here either.
void Game_Manager::find_player_car() {
    if (!current_car) return;
    current_car->SetActive(true);
    Invoke("remove_comp", 2.4f);
    if (TorqCarControllerV2* car = carController()) car->spawn_point = world().find("StartCheckPoint");
}

void Game_Manager::remove_comp() {
    if (isTimeBased) {
        if (Timer* t = Timer::timer_instance.get()) {
            // Taken before the countdown is switched on, so reset_time() later restores the full
            // time and not a partly used one.
            start_min = t->minutes;
            start_Sec = t->seconds;
        }
        isCount_Down = true;
    }
    if (current_car) {
        // Destroys just the Animation component; the car object stays.
        if (auto* intro = current_car->GetComponent<Animation>()) world().destroy(*intro);
    }
}

// vehicle_control_number holds the mode the next press will apply, not the current one. From its
// default 1, presses give accelerometer steering, then the steering wheel, then neither, and the
// number runs 2, 0, 1. Without a car the icon and the number still advance.
void Game_Manager::switch_control() {
    TorqCarControllerV2* car = carController();
    auto icon = [this](size_t i) {
        // A sprite list shorter than three keeps the previous icon instead of reading past its
        // end.
        if (control_switch_Button && i < control_switch_sprites.size()) control_switch_Button->sprite = control_switch_sprites[i];
    };
    switch (vehicle_control_number) {
        case 0:
            if (car) {
                car->useAccelerometerForSteer = false;
                car->steeringWheelControl = false;
            }
            icon(0);
            level::show(button_bg_image, true);
            vehicle_control_number = 1;
            break;
        case 1:
            if (car) {
                car->useAccelerometerForSteer = true;
                car->steeringWheelControl = false;
            }
            icon(1);
            level::show(button_bg_image, false);
            vehicle_control_number = 2;
            break;
        case 2:
            if (car) {
                car->useAccelerometerForSteer = false;
                car->steeringWheelControl = true;
            }
            icon(2);
            level::show(button_bg_image, false);
            vehicle_control_number = 0;
            break;
        default:
            ++vehicle_control_number;
            break;
    }
    level::buttonSound();
}

void Game_Manager::switch_Camera() {
    if (!current_car) return;
    for (Component* c : current_car->GetComponentsInChildren<Component>(true)) {
        // The component is matched by type name and called by method name, so this code needs no
        // header for it, but both strings must follow a rename. The search ends at the first
        // match.
        if (c->typeName() == "TorqCarCameraConfig") {
            callMethod(*c, "switch_current_camera");
            break;
        }
    }
    level::buttonSound();
}

}  // namespace zel

#pragma once
// The player's car: turns the driver's inputs into motor torque, brake torque and steer angle on
// its wheel colliders, runs a simulated engine and gearbox, adds anti-roll bars and a turning
// help, and ties the car into the level (finish, world bounds, floor switches, put-backs,
// freezing). The rules themselves are the plain functions of TorqDrivetrain.h.
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics.h"
#include "platform/sched/routine.h"
#include "vehicle/TorqDrivetrain.h"
#include "vehicle/TorqUIController.h"

#include <string>
#include <vector>

namespace zel {

class AudioSource;
class Game_Manager;

class TorqCarControllerV2 : public Component, public TorqCarState {
public:
    // ---- Scene references and start-up values ----
    Ref<Rigidbody> rigid;
    Ref<GameObject> FrontLeftWheelTransform, FrontRightWheelTransform, RearLeftWheelTransform, RearRightWheelTransform;
    Ref<WheelCollider> FrontLeftWheelCollider, FrontRightWheelCollider, RearLeftWheelCollider, RearRightWheelCollider;
    std::vector<Ref<WheelCollider>> allWheelColliders;
    WheelFrictionCurve sidewaysFriction, forwardFriction;  // scratch values of CreateWheelColliders
    std::vector<Ref<GameObject>> ExtraRearWheelsTransform;
    std::vector<Ref<WheelCollider>> ExtraRearWheelsCollider;
    Ref<GameObject> COM;
    // The body model; while set, the centre of mass follows the speed.
    Ref<GameObject> chassis;
    PhysicMaterialPtr grassPhysicsMaterial, sandPhysicsMaterial;

    // On-screen buttons (found through the scene's TorqMobileButtons when autoFindButtons).
    Ref<TorqLumeController> gasPedal, brakePedal, leftArrow, rightArrow, handbrakeGui, boostGui;
    Ref<TorqUIController> gasPedalUI, brakePedalUI, leftArrowUI, rightArrowUI, handbrakeUI, boostUI;

    // Sound sources silenced outside play (absent ones are skipped).
    Ref<AudioSource> brakeSound, engineStartSound, engineSoundOn, engineSoundOff, skidSound;

    // ---- Game hooks ----
    Ref<GameObject> spawn_point;
    Ref<GameObject> reposition_point;
    Ref<GameObject> game_manager;
    float time_ = 0;
    float last_time = 0;
    bool isTrigButton1 = false;
    bool isTrigButton2 = false;

    // ---- Lifecycle ----
    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onGUI() override;
    void onCollisionEnter(const Collision& c) override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;

    // ---- Operations ----
    void KillOrStartEngine();
    Routine StartEngine();
    Routine ChangingGear(int gear);
    void CreateWheelColliders();
    void resetCar_at_CheckPoint();
    void resetCarPosition();
    void resetCar_transform();
    Routine reset_kinematic();
    Routine reset_delay();
    void soundOnOff(bool on);
    void sound_off();

    // The reactions to what the car meets, by the other object (the engine callbacks forward here).
    void handleCollisionWith(GameObject& other);
    // True when this entry completed the pair of floor switches.
    bool handleTriggerEnter(GameObject& other);
    void handleTriggerExit(GameObject& other);

    // What is wrong with this car's data ("" when nothing): gears, torque curves, wheels.
    std::string dataError() const;
    // The wheels as the rules last saw them.
    const DriveWheels& wheels() const { return wheels_; }

private:
    void driverInput();
    void buttonPath();
    void keyboardPath();
    void gearbox();
    void wheelCamber();
    void upsideDownWatch();
    void readWheels();
    void writeWheels();
    void antiRollBars();
    void findButtons();
    void controlVisibility();
    void debugOverlay();
    void setBoostEffects(bool on);
    Game_Manager* levelController() const;

    DriveWheels wheels_;
    bool dataOk_ = true;
    Ref<Component> boostEffect_;
    Ref<Component> soundPlayer_;
};

}  // namespace zel

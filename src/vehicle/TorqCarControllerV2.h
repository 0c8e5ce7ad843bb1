#pragma once
// The player's car: turns the driver's inputs into motor torque, brake torque and steer angle on
// its wheel colliders, runs a simulated engine and gearbox, adds anti-roll bars and a turning
// help, and ties the car into the level (finish, world bounds, floor switches, put-backs,
// freezing). The rules themselves are the plain functions of TorqDrivetrain.h. Its sounds,
// particles, skid marks, lights, wheel models, body lean, dents and gauges live in
// TorqCarControllerV2_sounds.cpp, _effects.cpp and _damage.cpp, their rules in TorqCarEffects.h.
#include "platform/audio/audio_clip.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics.h"
#include "platform/sched/routine.h"
#include "vehicle/CarRunObserver.h"
#include "vehicle/TorqCarEffects.h"
#include "vehicle/TorqDrivetrain.h"
#include "vehicle/TorqUIController.h"

#include <random>
#include <string>
#include <vector>

namespace zel {

class AudioSource;
class CarLevel;
class Light;
class MeshFilter;
class ParticleSystem;
class TorqDashboardInputs;

// The undamaged vertices of one deformable mesh.
struct originalMeshVerts {
    std::vector<Vector3> meshVerts;
};

class TorqCarControllerV2 final : public Component, public TorqCarState {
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

    // ---- Sounds and effects ----
    bool dashBoard = false;
    DashboardType _dashboardType = UIDashboard;
    Ref<GameObject> SteeringWheel;
    float _rotationValueFL = 0, _rotationValueFR = 0, _rotationValueRL = 0, _rotationValueRR = 0;
    std::vector<float> rotationValueExtra;
    bool headLightsOn = false;
    // Created at run time (absent ones are skipped): the four loops on the first frame when sound
    // is not off, the others each time they play.
    Ref<AudioSource> engineStartSound, engineSoundOn, engineSoundOff, gearShiftingSound, crashSound, brakeSound,
        skidSound;
    AudioClipPtr engineStartClip, engineClipOn, engineClipOff, asphaltSkidClip, brakeClip;
    std::vector<AudioClipPtr> gearShiftingClips, crashClips;  // one picked at random each time
    float minEngineSoundPitch = 0.75f, maxEngineSoundPitch = 1.75f;
    float minEngineSoundVolume = 0.05f, maxEngineSoundVolume = 0.85f;
    float maxGearShiftingSoundVolume = 0.3f;
    float maxCrashSoundVolume = 1;
    float maxBrakeSoundVolume = 0.35f;
    Ref<GameObject> allAudioSources, allContactParticles;
    Ref<TorqDashboardInputs> UIInputs;
    Ref<GameObject> RPMNeedle, KMHNeedle;
    float RPMNeedleRotation = 0, KMHNeedleRotation = 0, smoothedNeedleRotation = 0;
    Ref<GameObject> RPMNeedleLume, KMHNeedleLume;
    float minimumRPMNeedleAngle = 20, maximumRPMNeedleAngle = 160;
    float minimumKMHNeedleAngle = -25, maximumKMHNeedleAngle = 155;
    GroundMaterial _groundMaterial = Asphalt;
    Ref<GameObject> wheelSlipAsphalt, wheelSlipSand;  // templates
    std::vector<Ref<ParticleSystem>> _wheelSlipAsphalt, _wheelSlipSand;  // one per allWheelColliders entry
    std::vector<Ref<ParticleSystem>> exhaustGas;
    float chassisVerticalLean = 4, chassisHorizontalLean = 4;
    float horizontalLean = 0, verticalLean = 0;
    std::vector<Ref<Light>> headLights, brakeLights, reverseLights;
    float brakeLightInput = 0;
    bool useDamage = true;
    std::vector<Ref<MeshFilter>> deformableMeshFilters;
    float randomizeVertices = 1;
    float damageRadius = 0.5f;
    float minimumVertDistanceForDamagedMesh = 0.002f;
    std::vector<originalMeshVerts> originalMeshData;
    bool sleep = true;
    float maximumDamage = 0.5f;
    float minimumCollisionForce = 5;
    float damageMultiplier = 1;
    Ref<GameObject> contactSparkle;  // template
    int maximumContactSparkle = 5;
    std::vector<Ref<ParticleSystem>> contactSparkeList;
    bool repairNow = false;
    Vector3 localVector{0.f};
    Quaternion rot{1, 0, 0, 0};

    // ---- Game hooks ----
    Ref<GameObject> spawn_point;
    Ref<GameObject> reposition_point;
    Ref<GameObject> game_manager;
    float time_ = 0;
    float last_time = 0;
    bool isTrigButton1 = false;
    bool isTrigButton2 = false;
    // Hears the driver's engine key and the put-backs while a run is recorded (not a scene value).
    CarRunObserver* runObserver = nullptr;
    // Set while a recorded run drives the car: its inputs are written from outside, so the car
    // reads neither keys nor buttons (a computer driver's flag stays as the recording says).
    bool externalInput = false;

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
    // The driver's engine key (a player's "i", a computer driver restarting a dead engine).
    void driverKillOrStartEngine();
    Routine StartEngine();
    Routine ChangingGear(int gear);
    void CreateWheelColliders();
    void resetCar_at_CheckPoint();
    void resetCarPosition();
    void resetCar_transform();
    Routine reset_kinematic();
    Routine reset_delay();
    // Holds the car where it is, kinematic and still, until a put-back releases it (a fall that
    // has been handled: nothing then runs with coordinates far below the level).
    void holdInPlace();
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
    CarLevel* levelController() const;

    // Sounds (TorqCarControllerV2_sounds.cpp).
    // The sound setting of the progress store (1, sound on, without one) and whether the level is
    // in play (or there is no level, as on the test track).
    int soundSetting() const;
    bool inPlay() const;
    void soundSetup();
    void playEngineStartSound();
    void playGearShiftSound();
    void playCrashSound(const Collision& c);
    void sounds();
    void groundSurface();
    void skidVolume(const AudioClipPtr& clip, bool onSand);
    // Effects (TorqCarControllerV2_effects.cpp).
    void findGauges();
    void particleSetup();
    void lightSetup();
    void slipParticlesAndExhaust();
    void lights();
    void wheelVisuals();
    void chassisLean();
    void gauges();
    void sparks(const Collision& c);
    // Dents and repair (TorqCarControllerV2_damage.cpp).
    void damageSetup();
    void dents(const Collision& c);
    void repair();
    // Crash sound, sparks and dents of a hit.
    void collisionEffects(const Collision& c);

    DriveWheels wheels_;
    bool dataOk_ = true;
    Ref<Component> boostEffect_;
    Ref<Component> soundPlayer_;
    std::minstd_rand effectsRandom_{20261224u};
    // The engine's idle wobble: each car draws its own, so that a run goes the same whatever was
    // driven before it in the process (a recorded run is re-simulated in a fresh one).
    std::minstd_rand idleNoise_{20261223u};
};

}  // namespace zel

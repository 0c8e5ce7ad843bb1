#pragma once
// The car's drivetrain, handling and driver-input rules as plain functions over plain values, so
// that every rule can be checked on hand-set inputs. TorqCarControllerV2 reads its rigid body and
// wheel colliders into these values each step, runs the rules and writes the results back.
#include "platform/anim/clip.h"
#include "platform/gui/gui.h"
#include "platform/input/input.h"
#include "platform/math/math.h"
#include "platform/reflect/field_traits.h"

#include <string>
#include <vector>

namespace zel {

// A torque factor by `speed`, one per gear. Written in car files as a list of keys, each
// [speed, factor] (linear) or [speed, factor, inTangent, outTangent] (smooth), in speed order.
class EngineTorqueCurve : public AnimationCurve {
public:
    EngineTorqueCurve() = default;
    explicit EngineTorqueCurve(std::vector<Keyframe> keys) : AnimationCurve(std::move(keys)) {}
};

template <>
struct FieldTraits<EngineTorqueCurve> {
    static const char* name() { return "torque curve"; }
    static void read(EngineTorqueCurve& v, const nlohmann::json& j, ReadContext& ctx);
    static nlohmann::json write(const EngineTorqueCurve& v, WriteContext& ctx);
    static void remap(EngineTorqueCurve&, const RemapFn&) {}
};

// Every figure and input of the car that the rules read or write. TorqCarControllerV2 derives
// from it, so these are the controller's own members.
struct TorqCarState {
    enum WheelType { FWD = 0, RWD = 1, AWD = 2 };
    enum GroundMaterial { Asphalt = 0, Grass = 1, Sand = 2 };
    enum MobileGUIType { UIController = 0, LumeController = 1 };
    enum DashboardType { UIDashboard = 0, LumeDashboard = 1 };

    // Drivetrain and handling.
    bool AIController = false;
    bool applyEngineTorqueToExtraRearWheelColliders = true;
    WheelType _wheelTypeChoise = RWD;
    bool canControl = true;
    bool runEngineAtAwake = true;
    bool canEngineStall = true;
    bool engineRunning = false;
    bool autoReverse = true;
    bool automaticGear = true;
    bool canGoReverseNow = false;
    std::vector<EngineTorqueCurve> engineTorqueCurve;
    std::vector<float> gearSpeed;
    float engineTorque = 2500;
    float maxEngineRPM = 8000;
    float minEngineRPM = 1000;
    float steerAngle = 40;
    float highspeedsteerAngle = 6;
    float highspeedsteerAngleAtspeed = 80;
    float antiRoll = 10000;
    float speed = 0;
    float brake = 4000;
    float maxspeed = 220;
    bool useDifferential = true;
    float differentialRatioRight = 0;
    float differentialRatioLeft = 0;
    float differentialDifference = 0;
    float resetTime = 0;
    float defSteerAngle = 40;
    int currentGear = 0;
    int totalGears = 6;
    bool changingGear = false;
    bool reversing = false;
    float acceleration = 0;
    float lastVelocity = 0;
    bool engineStarting = false;
    bool UseTerrainSplatMapForGroundPhysic = false;
    float gasInput = 0;
    float brakeInput = 0;
    float steerInput = 0;
    float clutchInput = 0;
    float handbrakeInput = 0;
    float fuelInput = 1;
    float boostInput = 1;
    float engineRPM = 0;
    bool ABS = true;
    bool ASR = true;

    // Driver input.
    bool mobileController = false;
    MobileGUIType _mobileControllerType = UIController;
    bool useAccelerometerForSteer = false;
    bool steeringWheelControl = false;
    float gyroTiltMultiplier = 2;
    bool demoGUI = false;
    Vector3 defbrakePedalPosition{0.f};
    bool autoFindButtons = true;
    bool isBoost = false;
    float steeringWheelMaximumsteerAngle = 180;
    float steeringWheelGuiScale = 256;
    float _steeringWheelGuiScale = 0;
    float steeringWheelXOffset = 30;
    float steeringWheelYOffset = 30;
    Vector2 steeringWheelPivotPos{0.f};
    float steeringWheelResetPosspeed = 200;
    std::string steeringWheelTexture;
    float steeringWheelsteerAngle = 0;
    bool steeringWheelIsTouching = false;
    GuiRect steeringWheelTextureRect;
    Vector2 steeringWheelWheelCenter{0.f};
    float steeringWheelOldAngle = 0;
    int touchId = -1;
    Vector2 touchPos{0.f};
};

// One wheel as the rules see it: readings of the last physics step in, torques out.
struct DriveWheel {
    float rpm = 0;
    float radius = 0.5f;
    bool grounded = false;
    float forwardSlip = 0;  // 0 when airborne
    float hitForce = 0;     // 0 when airborne
    float motorTorque = 0;
    float brakeTorque = 0;
};

struct DriveWheels {
    DriveWheel FL, FR, RL, RR;
    std::vector<DriveWheel> extra;  // extra rear wheels: driven (left side), never braked
};

struct BodyReading {
    float velocityMagnitude = 0;  // |rigid body velocity|
    float localForwardSpeed = 0;  // body velocity in the car's axes, z
};

// What the engine step asks of the rigid body and of every wheel collider.
struct EngineOutput {
    float drag = 0;
    float angularDrag = 0;
    float wheelDampingRate = 5;
};

namespace torq {

// Speed of the front pair in the controller's unit (always the front pair).
float frontWheelSpeed(const DriveWheels& w);
// gearSpeed[i] and engineTorqueCurve[i] with the index kept inside the lists (the car's data
// are checked when it is created; this only keeps a bad gear index from reading out of bounds).
float gearTopSpeed(const TorqCarState& s, int gear);
float gearTorqueFactor(const TorqCarState& s, int gear, float speed);

// The engine step of every physics step: speed, acceleration, drag, steering limit, engine rpm
// (with `noise` in -50..50), stall, fuel, reverse, wheel damping and drive torque on every
// driven wheel.
EngineOutput engineStep(TorqCarState& s, DriveWheels& w, const BodyReading& body, float step, float noise);
// Motor torque for one driven wheel from torque `t`.
float motorTorque(const TorqCarState& s, const DriveWheels& w, const DriveWheel& wheel, float t, bool left);
// Foot brake and handbrake, with ABS.
void applyBrakes(const TorqCarState& s, DriveWheels& w);
// Torque split of the driven pair.
void updateDifferential(TorqCarState& s, const DriveWheels& w);
// Clutch of the gearbox (every frame).
void updateClutch(TorqCarState& s, const DriveWheels& w, float dt);
// The gear the automatic gearbox wants to change to, or -1. An up-shift wins over a down-shift.
int automaticShiftTarget(const TorqCarState& s, float frontLeftRpm);
// Steer angle of each front wheel.
float frontSteerAngle(const TorqCarState& s);
// Camber of a wheel from its ground-hit force (0 in the air); left wheels mirror it.
float camberAngle(float hitForce, bool leftSide);
// Anti-roll force from the suspension travel of a pair (1 = fully extended).
inline float antiRollForce(float travelLeft, float travelRight, float antiRoll) {
    return (travelLeft - travelRight) * antiRoll;
}
// Grip divider of a surface: 1 asphalt, 2 sand, 3 grass; 0 leaves the friction as it is
// ("ContBounds" surfaces). Empty material names never match.
int surfaceDivider(const std::string& hitMaterialName, const std::string& grassName,
                   const std::string& sandName, bool hitTaggedContBounds);
// Terrain texture-layer weights (first three layers) to a divider, 0 when none dominates.
int terrainDivider(float layer0, float layer1, float layer2);
inline float nextStiffness(float current, float def, int divider, float step) {
    return mathf::Lerp(current, def / static_cast<float>(divider), 5.f * step);
}
// Local centre of mass between the COM marker's height and the front-left wheel's height.
Vector3 centreOfMass(const Vector3& comLocal, float frontLeftLocalY, float speed, const Vector3& carScale);
// A roll or pitch angle (0..360) that counts as lying on the side or roof.
inline bool tipped(float angle) { return angle > 60.f && angle < 300.f; }

// ---- Driver input ----

// The on-screen button values of one frame.
struct ButtonValues {
    float gas = 0, brake = 0, left = 0, right = 0, handbrake = 0;
    bool hasBoost = false;
    float boost = 0;
};
enum class BoostEffect { None, On, Off };
// The UIController button path; says whether the boost particles and sound go on or off.
BoostEffect uiButtonPath(TorqCarState& s, const ButtonValues& b);
// The LumeController button path (no gas override, particles or sound).
void lumeButtonPath(TorqCarState& s, const ButtonValues& b);
// The keyboard path (without the engine key).
void keyboardPath(TorqCarState& s, float vertical, float horizontal, float jump, bool boostHeld, float dt);
// Tilt steering.
void tiltStep(TorqCarState& s, const Vector3& acceleration);
// The drawn steering wheel: set-up on the first frame, and the per-frame step over the touches.
void steeringWheelSetup(TorqCarState& s, float screenWidth, float screenHeight);
void steeringWheelStep(TorqCarState& s, const std::vector<Touch>& touches, float screenHeight, float dt);

}  // namespace torq

}  // namespace zel

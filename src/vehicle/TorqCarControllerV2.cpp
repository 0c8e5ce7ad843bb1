// The car controller's lifecycle, driver input, engine and gears, game hooks (the finish, the
// fall into the "WorldBounds" volumes handed to the level's respawn_vehicle, the floor switches,
// the two put-backs), the on-screen GUI and the run report's "car" section. Elsewhere: damage in
// TorqCarControllerV2_damage.cpp, lights and particles in _effects.cpp, sounds in _sounds.cpp,
// the drivetrain and handling rules in TorqDrivetrain.cpp. What the level does with a fall:
// gameplay/Game_Manager_respawn.cpp.
#include "vehicle/TorqCarControllerV2.h"

#include "data/data_utility.h"
#include "platform/app/report.h"
#include "platform/audio/audio_source.h"
#include "platform/core/screen.h"
#include "platform/gui/gui.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/render/render_components.h"
#include "platform/time/time.h"
#include "vehicle/CarLevel.h"
#include "vehicle/CarSpec.h"
#include "vehicle/TorqDashboardInputs.h"
#include "vehicle/TorqMobileButtons.h"
#include "vehicle/TorqWheelCollider.h"

#include <cmath>
#include <limits>
#include <random>

namespace zel {

namespace {

// Copies one collider's state into the plain figures that the torq:: rules work on. A wheel that
// is not set reads as a default DriveWheel, so no figures from an earlier step stay behind.
void readWheel(const Ref<WheelCollider>& ref, DriveWheel& w) {
    WheelCollider* wc = ref.get();
    if (!wc) {
        w = DriveWheel{};
        return;
    }
    w.rpm = wc->rpm();
    w.radius = wc->radius;
    WheelHit hit;
    w.grounded = wc->GetGroundHit(hit);
    // A wheel in the air has no contact to take slip and force from, so both read 0.
    w.forwardSlip = w.grounded ? hit.forwardSlip : 0.f;
    w.hitForce = w.grounded ? hit.force : 0.f;
    w.motorTorque = wc->motorTorque;
    w.brakeTorque = wc->brakeTorque;
}

// The way back from readWheel, for the two torques alone; speed, slip and load are readings and
// are not written. With brakes false the collider keeps the brakeTorque it has.
void writeWheel(const Ref<WheelCollider>& ref, const DriveWheel& w, bool brakes = true) {
    if (WheelCollider* wc = ref.get()) {
        wc->motorTorque = w.motorTorque;
        if (brakes) wc->brakeTorque = w.brakeTorque;
    }
}

// Takes null, so onGUI need not check for buttons that are not there. SetActive is called on a
// change only, because onGUI asks for the same state again and again.
void setShown(Component* c, bool on) {
    if (c && c->gameObject().activeSelf() != on) c->gameObject().SetActive(on);
}

// World-space height of a wheel model's mesh, 0 when it has none.
float modelHeight(GameObject& model) {
    // The mesh's box is measured after its corners are taken to world space, since on a turned
    // wheel model any corner can be the highest. A missing filter or mesh gives 0, which
    // CreateWheelColliders takes as "keep the default radius".
    MeshFilter* mf = model.GetComponentInChildren<MeshFilter>(true);
    if (!mf) return 0;
    auto mesh = mf->sharedMesh();
    if (!mesh) return 0;
    const Bounds& b = mesh->bounds();
    glm::mat4 m = mf->transform().localToWorldMatrix();
    float lo = std::numeric_limits<float>::max(), hi = -lo;
    // The three lowest bits of i choose the side on x, y and z: i = 5 is binary 101, so +x, -y,
    // +z. Counting from 0 to 7 visits the eight corners.
    for (int i = 0; i < 8; ++i) {
        Vector3 corner = b.center + Vector3(i & 1 ? b.extents.x : -b.extents.x, i & 2 ? b.extents.y : -b.extents.y,
                                            i & 4 ? b.extents.z : -b.extents.z);
        float y = (m * glm::vec4(corner, 1.f)).y;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    return hi - lo;
}

}  // namespace

// The level on the object found by name in awake, or null without one. The finish, a second fall
// and the put-backs set the level's status through this object, while other places here read
// CarLevel::current().
CarLevel* TorqCarControllerV2::levelController() const {
    return game_manager ? game_manager->GetComponent<CarLevel>() : nullptr;
}

// Turns the exception from checkDrivable into a text that names the car; an empty text means the
// car can be driven. Exceptions other than FieldError pass through to the caller.
std::string TorqCarControllerV2::dataError() const {
    try {
        checkDrivable(*this);
    } catch (const FieldError& e) {
        return "car '" + gameObject().name() + "': " + e.what();
    }
    return {};
}

// ---- Lifecycle ----

void TorqCarControllerV2::awake() {
    // The flag stands only with a computer driver on the same object. Left on without one, it
    // would make update skip driverInput and the player could not drive the car.
    if (!gameObject().GetComponentByTypeName("TorqAICarController")) AIController = false;
    game_manager = world().find("Game_Manager");
    std::string why = dataError();
    if (!why.empty()) {
        // Driving on this data would read past the gear tables or through a missing wheel.
        dataOk_ = false;
        log::error("{}; the car is not driven", why);
        // Disabling is one of two guards. update and fixedUpdate test dataOk_ as well, so enabling
        // the component again does not set the car driving on these figures.
        setEnabled(false);
    }
}

void TorqCarControllerV2::start() {
    // The order of the steps below matters: the buttons are found before the brake pedal's
    // position is noted, the two holders exist before sounds and particles are set up, and the
    // engine starts last, because StartEngine plays its sound before its first wait.
    rigid = gameObject().GetComponent<Rigidbody>();
    // This is the step of the whole simulation and not of this car alone: 0.02 s makes 50 physics
    // steps a second.
    Time::state().fixedDeltaTime = 0.02f;
    if (rigid) rigid->maxAngularVelocity = 5;
    // Emptied first so that running start again would not list a wheel twice. The list serves the
    // damping rate in fixedUpdate and the camber.
    allWheelColliders.clear();
    for (WheelCollider* wc : gameObject().GetComponentsInChildren<WheelCollider>(true)) allWheelColliders.push_back(wc);
    wheels_.extra.assign(ExtraRearWheelsCollider.size(), DriveWheel{});
    defSteerAngle = steerAngle;
    grassPhysicsMaterial = PhysicMaterial::load("TorqGrassPhysics");
    sandPhysicsMaterial = PhysicMaterial::load("TorqSandPhysics");
    // Uses a child of this name if the car has one and otherwise creates it at the car's origin,
    // so both holders exist after this point in either case.
    auto holder = [this](const char* name) {
        Transform* t = transform().find(name);
        if (!t) {
            t = &world().createObject(name, &transform()).transform();
            t->setLocalPosition(vec::zero);
        }
        return &t->gameObject();
    };
    allAudioSources = holder("All Audio Sources");
    allContactParticles = holder("All Contact Particles");
    findGauges();
    findButtons();
    soundSetup();
    // Notes where the brake pedal stands at the start. While the car is steered by tilt, onGUI
    // moves the pedal to the left arrow's place, and it needs this position to bring the pedal
    // back.
    if (mobileController) {
        Component* b = _mobileControllerType == UIController ? static_cast<Component*>(brakePedalUI.get())
                                                              : static_cast<Component*>(brakePedal.get());
        if (b) defbrakePedalPosition = b->transform().position();
    }
    torq::steeringWheelSetup(*this, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    particleSetup();
    lightSetup();
    if (useDamage) damageSetup();
    // Looked up by type name, so its header is not needed here. Without such a component
    // setBoostEffects skips the visual part.
    boostEffect_ = gameObject().GetComponentByTypeName("boost_effect");
    if (runEngineAtAwake) KillOrStartEngine();
}

// Fills the button references from the one TorqMobileButtons object, in the set that matches the
// controller type. With autoFindButtons off, or on a keyboard, references set by hand stay as they
// are.
void TorqCarControllerV2::findButtons() {
    if (!autoFindButtons || !mobileController) return;
    auto* holder = world().findObjectOfType<TorqMobileButtons>();
    if (!holder) return;
    if (_mobileControllerType == UIController) {
        // An object that is not set, or one without the wanted component, gives null, which
        // buttonPath later reads as a released button.
        auto get = [](const Ref<GameObject>& o) { return o ? o->GetComponent<TorqUIController>() : nullptr; };
        gasPedalUI = get(holder->gasButton);
        brakePedalUI = get(holder->brakeButton);
        leftArrowUI = get(holder->leftButton);
        rightArrowUI = get(holder->rightButton);
        handbrakeUI = get(holder->handbrakeButton);
        // Unlike the others, a boost button set beforehand is kept when the holder has none,
        // because this line is then skipped.
        if (holder->boostButton) boostUI = get(holder->boostButton);
    } else {
        auto get = [](const Ref<GameObject>& o) { return o ? o->GetComponent<TorqLumeController>() : nullptr; };
        gasPedal = get(holder->gasButton);
        brakePedal = get(holder->brakeButton);
        leftArrow = get(holder->leftButton);
        rightArrow = get(holder->rightButton);
        handbrakeGui = get(holder->handbrakeButton);
        if (holder->boostButton) boostGui = get(holder->boostButton);
    }
}

// The per-frame half of the car: input, steering, gears and what is seen and heard; forces belong
// to fixedUpdate. Input is taken first so that the steering, lights and gearbox below work with
// this frame's values.
void TorqCarControllerV2::update() {
    if (!dataOk_) return;
    if (canControl) {
        // With a computer driver or external input the fields are left alone, so the values
        // written from there stand, and the code below runs on them in the same way.
        if (!AIController && !externalInput) driverInput();
    } else {
        // Without control the pedals are let go in each frame, while gears, visuals and sounds go
        // on. steerInput is not touched and the front wheels keep their last angle. boostInput
        // goes to 1, as it does in a halt, and not to 0.
        gasInput = 0;
        brakeInput = 0;
        boostInput = 1;
    }
    if (canControl) {
        float a = torq::frontSteerAngle(*this);
        if (FrontLeftWheelCollider) FrontLeftWheelCollider->steerAngle = a;
        if (FrontRightWheelCollider) FrontRightWheelCollider->steerAngle = a;
        lights();
        upsideDownWatch();
    }
    gearbox();
    wheelVisuals();
    groundSurface();
    wheelCamber();
    sounds();
    if (useDamage) repair();
    if (chassis && COM && rigid && FrontLeftWheelCollider) {
        // Worked out again in each frame because it depends on the speed. The height of the front
        // left wheel's mounting point and the car's scale go into it too, so changing either of
        // them moves the centre of mass.
        rigid->setCenterOfMass(torq::centreOfMass(COM->transform().localPosition(),
                                                  FrontLeftWheelCollider->transform().localPosition().y, speed,
                                                  transform().localScale()));
    }
    chassisLean();
    if (dashBoard && canControl) gauges();
}

// One physics step: read the wheels, let the engine and the brakes change the figures in wheels_,
// write them back, then add the forces that act on the body directly.
void TorqCarControllerV2::fixedUpdate() {
    if (!dataOk_ || !rigid) return;
    // Comes after update has stored the driver's input and before engineStep reads it, so a halt
    // wins over whatever the driver holds down. It is applied again in each step for as long as
    // the status lasts.
    if (CarLevel* gm = CarLevel::current(); gm && gm->current_Status == CarLevel::Halt) {
        speed = 0;
        gasInput = 0;
        brakeInput = 1;
        boostInput = 1;
        // The brake held at a standstill would turn into reverse under the auto-reverse rule and
        // back the car away behind the end dialogs: a halted car only brakes.
        canGoReverseNow = false;
        reversing = false;
    }
    readWheels();
    Vector3 v = rigid->velocity();
    // The body's total speed and its forward part in the car's own space; the second is negative
    // when the car rolls backwards.
    BodyReading body{glm::length(v), transform().InverseTransformDirection(v).z};
    std::uniform_real_distribution<float> noise(-50.f, 50.f);
    // The random figure between -50 and 50 is drawn here, in each step, from the car's own
    // generator and handed over as a plain number.
    EngineOutput out = torq::engineStep(*this, wheels_, body, Time::deltaTime(), noise(idleNoise_));
    rigid->drag = out.drag;
    rigid->angularDrag = out.angularDrag;
    // The engine gives one damping rate for the whole car, so the wheels listed in start, driven
    // or not, get the same value.
    for (auto& wc : allWheelColliders) {
        if (wc) wc->wheelDampingRate = out.wheelDampingRate;
    }
    // Works on the same wheels_ as engineStep and has to come before writeWheels, or its torques
    // would miss this step.
    torq::applyBrakes(*this, wheels_);
    writeWheels();
    // Runs after the write: a torque changed in wheels_ from here on would not reach the
    // colliders, as the next readWheels replaces it with the collider's own.
    torq::updateDifferential(*this, wheels_);
    antiRollBars();
    slipParticlesAndExhaust();
}

void TorqCarControllerV2::readWheels() {
    readWheel(FrontLeftWheelCollider, wheels_.FL);
    readWheel(FrontRightWheelCollider, wheels_.FR);
    readWheel(RearLeftWheelCollider, wheels_.RL);
    readWheel(RearRightWheelCollider, wheels_.RR);
    // The list of extra wheels can change after start, so the figures are brought to its size
    // before they are indexed.
    if (wheels_.extra.size() != ExtraRearWheelsCollider.size()) wheels_.extra.resize(ExtraRearWheelsCollider.size());
    for (size_t i = 0; i < ExtraRearWheelsCollider.size(); ++i) readWheel(ExtraRearWheelsCollider[i], wheels_.extra[i]);
}

void TorqCarControllerV2::writeWheels() {
    writeWheel(FrontLeftWheelCollider, wheels_.FL);
    writeWheel(FrontRightWheelCollider, wheels_.FR);
    writeWheel(RearLeftWheelCollider, wheels_.RL);
    writeWheel(RearRightWheelCollider, wheels_.RR);
    // Extra wheels receive motor torque alone; the false leaves their brakeTorque as it was. The
    // second bound keeps the index valid should the list have grown since readWheels.
    for (size_t i = 0; i < ExtraRearWheelsCollider.size() && i < wheels_.extra.size(); ++i)
        writeWheel(ExtraRearWheelsCollider[i], wheels_.extra[i], false);
}

// Ties the two wheels of an axle together: the difference in their suspension travel gives one
// force, applied with opposite signs at the two wheels. rigid is used unchecked here, which relies
// on fixedUpdate having returned early without it.
void TorqCarControllerV2::antiRollBars() {
    auto pair = [this](WheelCollider* l, WheelCollider* r) {
        if (!l || !r) return std::pair<bool, bool>{false, false};
        WheelHit hl, hr;
        bool gl = l->GetGroundHit(hl), gr = r->GetGroundHit(hr);
        auto travel = [](WheelCollider& wc, bool grounded, const WheelHit& h) {
            // A wheel in the air, or one without suspension travel, counts as fully extended, 1.
            // The early return also avoids dividing by zero.
            if (!grounded || wc.suspensionDistance <= 0) return 1.f;
            // The contact point's depth below the mount, less the radius, as a share of the
            // travel. A contact 0.45 below the mount with radius 0.35 and distance 0.25 gives 0.1
            // / 0.25 = 0.4.
            return (-wc.transform().InverseTransformPoint(h.point).y - wc.radius) / wc.suspensionDistance;
        };
        float force = torq::antiRollForce(travel(*l, gl, hl), travel(*r, gr, hr), antiRoll);
        // A wheel off the ground gets no force of its own, but its travel of 1 still counts in the
        // force on the other wheel.
        if (gl) rigid->AddForceAtPosition(l->transform().up() * -force, l->transform().position());
        if (gr) rigid->AddForceAtPosition(r->transform().up() * force, r->transform().position());
        return std::pair<bool, bool>{gl, gr};
    };
    // The result for the front axle is dropped; the rear one is kept because the turning help
    // below asks whether both rear wheels touch the ground.
    pair(FrontLeftWheelCollider.get(), FrontRightWheelCollider.get());
    auto [rl, rr] = pair(RearLeftWheelCollider.get(), RearRightWheelCollider.get());
    // Helps the car turn under power: half steering at full gas gives 0.5 * 1 * 2000 = 1000 about
    // the car's up axis. Without gas or without steering it is 0.
    if (rl && rr) rigid->AddRelativeTorque(vec::up * (steerInput * gasInput * 2000.f));
}

void TorqCarControllerV2::gearbox() {
    // Runs once a frame, between physics steps, so the front wheels' speed and radius are read
    // afresh for the clutch and the shift rule; the other figures in wheels_ are those of the last
    // step.
    if (FrontLeftWheelCollider) {
        wheels_.FL.rpm = FrontLeftWheelCollider->rpm();
        wheels_.FL.radius = FrontLeftWheelCollider->radius;
    }
    if (FrontRightWheelCollider) {
        wheels_.FR.rpm = FrontRightWheelCollider->rpm();
        wheels_.FR.radius = FrontRightWheelCollider->radius;
    }
    torq::updateClutch(*this, wheels_, Time::deltaTime());
    // Started under a name because putBack has to find and stop a gear change that is still
    // running.
    auto shift = [this](int gear) { world().scheduler().start(*this, ChangingGear(gear), "ChangingGear"); };
    if (automaticGear) {
        int target = torq::automaticShiftTarget(*this, wheels_.FL.rpm);
        // A negative target means that no shift is wanted; gear 0 is a valid target.
        if (target >= 0) shift(target);
    } else {
        // Gears count from 0, so totalGears - 1 is the highest: with 6 gears the last shift up
        // starts from gear 4. A shift up is also refused while another change is running.
        if (currentGear < totalGears - 1 && !changingGear && Input::GetButtonDown("TorqShiftUp")) shift(currentGear + 1);
        if (currentGear >= 1 && Input::GetButtonDown("TorqShiftDown")) shift(currentGear - 1);
    }
}

// Tilts the wheel colliders by the load they carry, 0 for a wheel in the air. Only the local z
// angle is replaced, so the x and y angles survive; a negative local x marks a wheel on the left.
void TorqCarControllerV2::wheelCamber() {
    for (auto& ref : allWheelColliders) {
        WheelCollider* wc = ref.get();
        if (!wc) continue;
        WheelHit hit;
        float force = wc->GetGroundHit(hit) ? hit.force : 0.f;
        Transform& t = wc->transform();
        Vector3 e = t.localEulerAngles();
        t.setLocalEulerAngles({e.x, e.y, torq::camberAngle(force, t.localPosition().x < 0)});
    }
}

void TorqCarControllerV2::upsideDownWatch() {
    // Counts time only while the car is slow and free to move. A car held kinematic after a
    // put-back is not counted as stuck.
    if (speed >= 5 || !rigid || rigid->isKinematic) return;
    Vector3 e = transform().eulerAngles();
    // Roll and pitch are tested separately and each adds the frame's time, so a car tipped about
    // both axes reaches the limit of 3 in about 1.5 s, against 3 s when tipped about one.
    for (float angle : {e.z, e.x}) {
        if (!torq::tipped(angle)) continue;
        resetTime += Time::deltaTime();
        // Cars with a spawn point are not righted here; for them the time goes on rising until a
        // put-back at the checkpoint or resetCar_transform clears it.
        if (resetTime > 3 && !spawn_point) resetCar_transform();
    }
}

// ---- Driver input ----

void TorqCarControllerV2::driverInput() {
    // The keyboard and the on-screen controls exclude each other: on a keyboard neither tilt nor
    // the drawn steering wheel is read.
    if (!mobileController) {
        keyboardPath();
        return;
    }
    // Buttons, tilt and the drawn wheel are handled in this order on the same car, so where two of
    // them write the same input the later one stands.
    buttonPath();
    torq::tiltStep(*this, Input::acceleration());
    if (steeringWheelControl)
        torq::steeringWheelStep(*this, Input::system().touches(), static_cast<float>(Screen::height()), Time::deltaTime());
}

void TorqCarControllerV2::keyboardPath() {
    // GetKeyDown answers for the press and not for the time the key is held, so one press toggles
    // the engine once. It goes through the driver's version so that the observer hears of it.
    if (Input::GetKeyDown("i")) driverKillOrStartEngine();
    // The devices are read here and passed on as plain values, which keeps the input rules in
    // torq:: free of the input system.
    torq::keyboardPath(*this, Input::GetAxis("Vertical"), Input::GetAxis("Horizontal"), Input::GetAxis("Jump"),
                       Input::GetButton("Fire2"), Time::deltaTime());
}

void TorqCarControllerV2::buttonPath() {
    // A button that is not set counts as released, 0, so a layout may leave some of them out.
    auto val = [](const auto& ref) { return ref ? ref->input : 0.f; };
    torq::ButtonValues b;
    if (_mobileControllerType == UIController) {
        // The sixth value says whether there is a boost button at all, which an input of 0 alone
        // could not tell.
        b = {val(gasPedalUI), val(brakePedalUI), val(leftArrowUI), val(rightArrowUI), val(handbrakeUI),
             static_cast<bool>(boostUI), val(boostUI)};
        torq::BoostEffect e = torq::uiButtonPath(*this, b);
        // None means that nothing changed, so the effects are left as they are and are not
        // switched off.
        if (e != torq::BoostEffect::None) setBoostEffects(e == torq::BoostEffect::On);
    } else {
        b = {val(gasPedal), val(brakePedal), val(leftArrow), val(rightArrow), val(handbrakeGui),
             static_cast<bool>(boostGui), val(boostGui)};
        torq::lumeButtonPath(*this, b);
    }
}

void TorqCarControllerV2::setBoostEffects(bool on) {
    // Both receivers are reached by method name, so renaming boost_enable or the two sound methods
    // means changing the texts here too.
    if (Component* fx = boostEffect_.get()) callMethod(*fx, "boost_enable", on);
    // Looking through the world's objects is costly, so without a known sound player the search
    // runs only when the frame count is 1, 61, 121 and so on. Until it succeeds a boost makes no
    // sound; once found, the player is kept while the reference holds.
    if (!soundPlayer_ && Time::frameCount() % 60 == 1) {
        for (GameObject* go : world().objects()) {
            // The first PlaySound on an object that is active in the hierarchy is taken; inactive
            // ones are passed over.
            if (Component* c = go->GetComponentByTypeName("PlaySound"); c && go->activeInHierarchy()) {
                soundPlayer_ = c;
                break;
            }
        }
    }
    if (Component* sp = soundPlayer_.get()) callMethod(*sp, on ? "play_boost_sound" : "off_boost_sound");
}

// ---- Engine and gears ----

void TorqCarControllerV2::KillOrStartEngine() {
    // Ignored during the two seconds in which StartEngine runs, so a second press can neither
    // start a second routine nor stop an engine that is still starting.
    if (!engineRunning && !engineStarting) StartRoutine(StartEngine());
    else if (engineRunning && !engineStarting) engineRunning = false;
}

// The observer is told before the toggle, so it sees the engine as it was when the driver acted.
// Calls made straight to KillOrStartEngine, such as the one in start, are not reported.
void TorqCarControllerV2::driverKillOrStartEngine() {
    if (runObserver) runObserver->driverToggledEngine(*this);
    KillOrStartEngine();
}

// The engine counts as running after 1 s, but engineStarting stays set for 2 s. In the second half
// both flags are true, and that is when KillOrStartEngine refuses to switch it off.
Routine TorqCarControllerV2::StartEngine() {
    engineStarting = true;
    engineRunning = false;
    playEngineStartSound();
    co_await wait::seconds(1);
    engineRunning = true;
    co_await wait::seconds(1);
    engineStarting = false;
}

// The old gear stays in force for the half second of the shift; currentGear changes at its end.
// putBack stops this routine and clears changingGear itself, since the last two lines then do not
// run.
Routine TorqCarControllerV2::ChangingGear(int gear) {
    changingGear = true;
    playGearShiftSound();
    co_await wait::seconds(0.5);
    changingGear = false;
    // The target was chosen half a second earlier, so it is held to the valid gears again; the
    // inner max keeps the upper limit from falling below 0.
    currentGear = mathf::Clamp(gear, 0, std::max(totalGears - 1, 0));
}

// Builds a collider for each wheel model that is set, sizes it from the model's mesh and puts the
// results into the four wheel slots. Nothing is created when the front left model is not set.
void TorqCarControllerV2::CreateWheelColliders() {
    if (!FrontLeftWheelTransform) {
        log::error("car '{}': set the four wheel transforms before creating its wheel colliders", gameObject().name());
        return;
    }
    // modelHeight measures along the world's y axis, so the car is turned upright before the
    // wheels are measured. It is left in this rotation afterwards.
    transform().setRotation(quat::identity());
    GameObject& holder = world().createObject("Wheel Colliders", &transform());
    holder.transform().setLocalPosition(vec::zero);
    holder.transform().setLocalRotation(quat::identity());
    holder.transform().setLocalScale(vec::one);
    // A scale of 0 is replaced by 1 because the radius below is divided by it.
    float scaleY = transform().localScale().y != 0 ? transform().localScale().y : 1.f;
    for (const Ref<GameObject>* model :
         {&FrontLeftWheelTransform, &FrontRightWheelTransform, &RearLeftWheelTransform, &RearRightWheelTransform}) {
        if (!*model) continue;
        GameObject& m = **model;
        GameObject& go = world().createObject(m.name(), &holder.transform());
        go.transform().setPosition(m.transform().position());
        go.transform().setRotation(transform().rotation());
        go.transform().setLocalScale(vec::one);
        auto& wc = go.AddComponent<WheelCollider>();
        float h = modelHeight(m);
        // Half the world height, brought back to the car's scale: a wheel 1.4 high on a car scaled
        // by 2 gives 1.4 * 0.5 / 2 = 0.35. A model without a mesh keeps the collider's default
        // radius.
        wc.radius = h > 0 ? h * 0.5f / scaleY : wc.radius;
        go.AddComponent<TorqWheelCollider>();
        wc.suspensionSpring.spring = 30000;
        wc.suspensionSpring.damper = 2000;
        wc.suspensionDistance = 0.25f;
        wc.forceAppPointDistance = 0.25f;
        wc.mass = 125;
        wc.wheelDampingRate = 5;
        // The suspension reaches down from the mounting point, so raising it by half of 0.25, that
        // is 0.125, leaves the model's centre in the middle of the travel.
        go.transform().setPosition(go.transform().position() + transform().up() * (wc.suspensionDistance * 0.5f));
        // The member serves as the working copy for each wheel in turn, so after the loop it holds
        // the curve given to the last one; the same goes for sidewaysFriction.
        forwardFriction = wc.forwardFriction;
        forwardFriction.extremumSlip = 0.4f;
        forwardFriction.extremumValue = 1;
        forwardFriction.asymptoteSlip = 0.8f;
        forwardFriction.asymptoteValue = 0.75f;
        forwardFriction.stiffness = 1.75f;
        wc.forwardFriction = forwardFriction;
        sidewaysFriction = wc.sidewaysFriction;
        sidewaysFriction.extremumSlip = 0.25f;
        sidewaysFriction.extremumValue = 1;
        sidewaysFriction.asymptoteSlip = 0.5f;
        sidewaysFriction.asymptoteValue = 1;
        sidewaysFriction.stiffness = 2;
        wc.sidewaysFriction = sidewaysFriction;
    }
    auto found = gameObject().GetComponentsInChildren<WheelCollider>(true);
    Ref<WheelCollider>* slots[] = {&FrontLeftWheelCollider, &FrontRightWheelCollider, &RearLeftWheelCollider,
                                   &RearRightWheelCollider};
    // The slots are filled in the order in which the search returns the colliders, front left
    // first. Slots beyond the number found keep what they held.
    for (size_t i = 0; i < 4 && i < found.size(); ++i) *slots[i] = found[i];
}

// ---- Game hooks ----

void TorqCarControllerV2::onCollisionEnter(const Collision& c) {
    // The collider's own object is asked first, since it can be a child that carries the tag while
    // its parent does not.
    if (c.collider) handleCollisionWith(c.collider->gameObject());
    else if (c.gameObject) handleCollisionWith(*c.gameObject);
    collisionEffects(c);
}

// Both triggers pass on the other object alone, so the rules below can be run with a plain object
// and no collider.
void TorqCarControllerV2::onTriggerEnter(Collider& other) { handleTriggerEnter(other.gameObject()); }
void TorqCarControllerV2::onTriggerExit(Collider& other) { handleTriggerExit(other.gameObject()); }

void TorqCarControllerV2::handleCollisionWith(GameObject& other) {
    // Only an object tagged LevelFinish gets past this line, so touching anything else leaves the
    // level's status alone.
    if (other.CompareTag("WorldBounds") || !other.CompareTag("LevelFinish")) return;
    // A level that has already failed (timed out a moment before) cannot be completed.
    if (CarLevel* gm = levelController(); gm && !gm->levelEnded()) gm->current_Status = CarLevel::Game_Complete;
}

// Handles a fall out of the level and the two floor switches. Returns true when both switches are
// held down after this contact, whichever object was entered.
bool TorqCarControllerV2::handleTriggerEnter(GameObject& other) {
    CarLevel* level = CarLevel::current();
    if (other.CompareTag("WorldBounds") && level && level->current_Status == CarLevel::Game_Play) {
        GameObject* dialog = level->repositionDialogue.get();
        if (!dialog || !dialog->activeInHierarchy()) {
            // time_ works as a latch: the first contact sets it to 1 and asks for a respawn, and
            // further contacts are ignored until putBack sets it to 0. A car that falls through
            // two overlapping volumes thus asks once.
            if (time_ == 0) {
                last_time = time_;
                time_ = 1;
                callMethod(*level, "respawn_vehicle");
            }
        } else if (CarLevel* gm = levelController()) {
            // A fall while the reposition dialog is still open ends the level and asks for no
            // further respawn.
            gm->current_Status = CarLevel::Game_Failed;
        }
    } else if (other.name() == "button1") {
        isTrigButton1 = true;
    } else if (other.name() == "button2") {
        isTrigButton2 = true;
    }
    // The barrier is looked for on the object just entered, which is normally the second switch
    // pressed, so either switch needs the component if the order of pressing is to be free.
    if (!(isTrigButton1 && isTrigButton2)) return false;
    if (Component* barrier = other.GetComponentByTypeName("EnableBarrierAnim")) callMethod(*barrier, "Enable_Anim");
    return true;
}

void TorqCarControllerV2::handleTriggerExit(GameObject& other) {
    // Leaving a fall volume changes nothing; the latch in time_ is for putBack to clear.
    if (other.CompareTag("WorldBounds")) return;
    if (other.name() == "button1") isTrigButton1 = false;
    else if (other.name() == "button2") isTrigButton2 = false;
}

namespace {
// Shared by both put-backs: stops the car, moves it to the point and holds it there for a short
// while. Without a point it warns and leaves the car as it is. clearResetTime is true for the
// checkpoint and also picks the word used in the warning.
void putBack(TorqCarControllerV2& car, GameObject* point, bool clearResetTime) {
    if (!point) {
        log::warn("car '{}': no {} point to put the car back at", car.gameObject().name(),
                  clearResetTime ? "spawn" : "reposition");
        return;
    }
    // Clearing time_ opens the latch in handleTriggerEnter, so the next fall can ask for a respawn
    // again.
    car.speed = 0;
    car.time_ = 0;
    car.currentGear = 0;
    car.gasInput = 0;
    // A gear change still running would otherwise finish after the put-back in its old gear.
    car.world().scheduler().stopByName(car, "ChangingGear");
    car.changingGear = false;
    if (!car.rigid) car.rigid = car.gameObject().GetComponent<Rigidbody>();  // before the first frame
    if (car.rigid) {
        // Held kinematic so that forces and old contacts cannot move the car while it is being
        // placed; reset_kinematic lets it go. The velocities are cleared too, or the car could
        // carry on with the motion of its fall.
        car.rigid->isKinematic = true;
        car.rigid->setVelocity(vec::zero);
        car.rigid->setAngularVelocity(vec::zero);
    }
    car.transform().setEulerAngles(point->transform().eulerAngles());
    car.transform().setPosition(point->transform().position());
    if (clearResetTime) car.resetTime = 0;
    // A second put-back within the hold starts the eight frames again.
    car.world().scheduler().stopByName(car, "reset_kinematic");
    // Started after the car has been moved, so the hold is counted from its new place.
    car.world().scheduler().start(car, car.reset_kinematic(), "reset_kinematic");
    if (CarLevel* level = CarLevel::current()) {
        if (level->CloseButton1) level->CloseButton1->SetActive(false);
        if (level->CloseButton2) level->CloseButton2->SetActive(false);
    }
    // Sets the level back to play whatever its status was, including a halt, so that fixedUpdate
    // stops forcing the brake.
    if (car.game_manager) {
        if (auto* gm = car.game_manager->GetComponent<CarLevel>()) gm->current_Status = CarLevel::Game_Play;
    }
}
}  // namespace

// Freezes the car where it is, with no release of its own: it stays kinematic until something else
// frees it, such as the routine that a later put-back starts.
void TorqCarControllerV2::holdInPlace() {
    if (!rigid) rigid = gameObject().GetComponent<Rigidbody>();
    if (!rigid) return;
    // A release still pending from a put-back just before the fall would let it drop again.
    world().scheduler().stopByName(*this, "reset_kinematic");
    rigid->isKinematic = true;
    rigid->setVelocity(vec::zero);
    rigid->setAngularVelocity(vec::zero);
    speed = 0;
}

// Also clears resetTime, so the time spent tipped over before the respawn does not count
// afterwards. The observer is called last and finds the car already moved.
void TorqCarControllerV2::resetCar_at_CheckPoint() {
    putBack(*this, spawn_point.get(), true);
    if (runObserver) runObserver->carPutBack(*this, true);
}
void TorqCarControllerV2::resetCarPosition() {
    // Passes false, so unlike at the checkpoint the time counted by upsideDownWatch is kept.
    putBack(*this, reposition_point.get(), false);
    if (runObserver) runObserver->carPutBack(*this, false);
}

// Rights the car on the spot, lifted by 3 to clear the ground. The identity rotation also drops
// its heading, so the car faces along the world's z axis. Its velocity is not changed.
void TorqCarControllerV2::resetCar_transform() {
    transform().setRotation(quat::identity());
    transform().setPosition(transform().position() + Vector3(0, 3, 0));
    resetTime = 0;
}

// Gives the car back to the physics after eight waits. putBack starts it under its own name so
// that a new put-back or holdInPlace can cancel the release.
Routine TorqCarControllerV2::reset_kinematic() {
    for (int i = 0; i < 8; ++i) co_await wait::seconds(0);
    if (rigid) rigid->isKinematic = false;
}

Routine TorqCarControllerV2::reset_delay() {
    // Counts frames and not seconds, so the delay depends on the frame rate: 40 frames are about
    // 0.67 s at 60 frames a second. The level is looked up afterwards, as it may have gone by
    // then.
    for (int i = 0; i < 40; ++i) co_await wait::nextFrame();
    if (CarLevel* level = CarLevel::current()) callMethod(*level, "respawn_vehicle");
}

void TorqCarControllerV2::soundOnOff(bool on) {
    // Switches the four lasting sounds on or off as components. A source already in the wanted
    // state is left alone, so it is not enabled a second time.
    for (const Ref<AudioSource>* s : {&brakeSound, &engineSoundOn, &engineSoundOff, &skidSound}) {
        if (AudioSource* src = s->get(); src && src->enabled() != on) src->setEnabled(on);
    }
}

// Silences the same four sources by volume and leaves them enabled, unlike soundOnOff; a later
// change of volume makes them heard again.
void TorqCarControllerV2::sound_off() {
    for (const Ref<AudioSource>* s : {&engineSoundOn, &engineSoundOff, &brakeSound, &skidSound}) {
        if (AudioSource* src = s->get()) src->volume = 0;
    }
}

// ---- GUI ----

void TorqCarControllerV2::onGUI() {
    GuiSystem& gui = GUI::get();
    // The font sizes are set before the test for control, so they apply to the shared skin even
    // when this car draws nothing.
    gui.skin.label.fontSize = 12;
    gui.skin.box.fontSize = 12;
    if (!canControl) return;
    if (mobileController) {
        bool ui = _mobileControllerType == UIController;
        // The two button families share only the Component base, so each pair is brought to that
        // type and the layout rules below are written once.
        Component* gas = ui ? static_cast<Component*>(gasPedalUI.get()) : gasPedal.get();
        Component* brk = ui ? static_cast<Component*>(brakePedalUI.get()) : brakePedal.get();
        Component* left = ui ? static_cast<Component*>(leftArrowUI.get()) : leftArrow.get();
        Component* right = ui ? static_cast<Component*>(rightArrowUI.get()) : rightArrow.get();
        Component* hb = ui ? static_cast<Component*>(handbrakeUI.get()) : handbrakeGui.get();
        if (!useAccelerometerForSteer) {
            setShown(gas, true);
            setShown(left, true);
            setShown(right, true);
            setShown(hb, true);
            // The pedal is switched on here for UI buttons alone; with the other family just its
            // position is handled.
            if (ui) setShown(brk, true);
            if (brk) brk->transform().setPosition(defbrakePedalPosition);
        } else {
            setShown(left, false);
            setShown(right, false);
            setShown(hb, true);
            // Tilt steering hides the arrows, and the brake pedal takes the place of the left one.
            // The next pass without tilt puts it back at the position noted in start.
            if (brk && left) brk->transform().setPosition(left->transform().position());
            // Tilt wins over the drawn wheel: with both switched on, the wheel is turned off here
            // and its block below is skipped.
            steeringWheelControl = false;
        }
        if (steeringWheelControl) {
            setShown(left, false);
            setShown(right, false);
            CarLevel* level = CarLevel::current();
            // Leaves the whole method, so in slow motion and in the revive state the debug overlay
            // is missing as well as the wheel.
            if (Time::timeScale() <= 0.21f || (level && level->current_Status == CarLevel::Game_Revive)) return;
            if (!level || level->current_Status == CarLevel::Game_Play) {
                // The rotation applies to whatever is drawn after it, so the matrix is saved and
                // put back to keep the overlay upright.
                GuiSystem::Matrix saved = gui.matrix();
                gui.RotateAroundPivot(-steeringWheelsteerAngle,
                                      steeringWheelTextureRect.center() + steeringWheelPivotPos);
                gui.DrawTexture(steeringWheelTextureRect, steeringWheelTexture);
                gui.setMatrix(saved);
            }
        }
    }
    if (demoGUI) debugOverlay();
}

// Lists the car's main figures at the upper right of the screen, then three bars for gas, brake
// and clutch, then the switches for the steering mode.
void TorqCarControllerV2::debugOverlay() {
    GuiSystem& gui = GUI::get();
    // Rounds up to whole numbers, so 12.1 shows as 13 and -0.5 as 0; small negative values
    // therefore look like zero.
    auto up = [](float v) { return std::to_string(static_cast<long>(std::ceil(v))); };
    float x = static_cast<float>(Screen::width()) - 260.f, y = 10.f;
    Color saved = gui.color;
    // gui.color is shared with the other drawing, so it is saved before the box and restored after
    // it and again after the bars.
    gui.color = Color{0, 0, 0, 1};
    gui.Box({x - 10, y - 5, 260, 300});
    gui.color = saved;
    Vector3 tilt = Input::acceleration();
    // The speed and torque lines show the front wheels for front-wheel drive and the rear wheels
    // otherwise. The two brake lines further down read the front wheels in either case.
    bool front = _wheelTypeChoise == FWD;
    WheelCollider* l = front ? FrontLeftWheelCollider.get() : RearLeftWheelCollider.get();
    WheelCollider* r = front ? FrontRightWheelCollider.get() : RearRightWheelCollider.get();
    auto rpmOf = [](WheelCollider* w) { return w ? w->rpm() : 0.f; };
    auto torqueOf = [](WheelCollider* w) { return w ? w->motorTorque : 0.f; };
    auto brakeOf = [](WheelCollider* w) { return w ? w->brakeTorque : 0.f; };
    const std::string lines[] = {
        "Engine RPM : " + up(engineRPM),
        "speed : " + up(speed),
        "Horizontal Tilt : " + std::to_string(tilt.x),
        "Vertical Tilt : " + std::to_string(tilt.y),
        "Left Wheel RPM : " + up(rpmOf(l)),
        "Right Wheel RPM : " + up(rpmOf(r)),
        "Left Wheel Torque : " + up(torqueOf(l)),
        "Right Wheel Torque : " + up(torqueOf(r)),
        "Left Wheel brake : " + up(brakeOf(FrontLeftWheelCollider.get())),
        "Right Wheel brake : " + up(brakeOf(FrontRightWheelCollider.get())),
        "Steer Angle : " + up(FrontLeftWheelCollider ? FrontLeftWheelCollider->steerAngle : 0.f),
    };
    for (const std::string& line : lines) {
        gui.Label({x, y, 250, 20}, line);
        // Eleven lines of 20 move y from 10 to 230, where the bars begin.
        y += 20;
    }
    const std::pair<float, Color> bars[] = {
        {gasInput, Color{0, 1, 0, 1}}, {brakeInput, Color{1, 0, 0, 1}}, {clutchInput, Color{0, 0, 1, 1}}};
    float bx = x;
    for (auto& [value, color] : bars) {
        // The bars stand on a common base at y + 100 and grow upwards: an input of 0.5 gives a
        // height of 50, drawn from y + 50. The value is clamped, so one outside 0 to 1 cannot
        // leave the bar's area.
        float h = mathf::Clamp01(value) * 100.f;
        gui.color = color;
        gui.Box({bx, y + 100 - h, 10, h});
        bx += 20;
    }
    gui.color = saved;
    if (mobileController) {
        // The switches take effect in the next pass. Turning tilt on also turns the drawn wheel
        // off there, so the two do not stay on together.
        if (gui.Button({x + 80, y, 160, 40}, "Use Accelerometer \n For Steer")) useAccelerometerForSteer = !useAccelerometerForSteer;
        if (gui.Button({x + 80, y + 50, 160, 40}, "Use Steering Wheel")) steeringWheelControl = !steeringWheelControl;
    }
}

// ---- Registration ----

ZEL_COMPONENT(TorqCarControllerV2, "TorqCarControllerV2") {
    using C = TorqCarControllerV2;
    // The figures a car is driven on, once a car file has given them all (vehicle/CarSpec.h).
    t.check(checkDrivable);
    // The texts are the names under which data refers to the fields, so a member can be renamed in
    // C++ without touching car files as long as its text stays the same.
    t.field("rigid", &C::rigid);
    t.field("AIController", &C::AIController);
    t.field("FrontLeftWheelTransform", &C::FrontLeftWheelTransform);
    t.field("FrontRightWheelTransform", &C::FrontRightWheelTransform);
    t.field("RearLeftWheelTransform", &C::RearLeftWheelTransform);
    t.field("RearRightWheelTransform", &C::RearRightWheelTransform);
    t.field("FrontLeftWheelCollider", &C::FrontLeftWheelCollider);
    t.field("FrontRightWheelCollider", &C::FrontRightWheelCollider);
    t.field("RearLeftWheelCollider", &C::RearLeftWheelCollider);
    t.field("RearRightWheelCollider", &C::RearRightWheelCollider);
    t.field("ExtraRearWheelsTransform", &C::ExtraRearWheelsTransform);
    t.field("ExtraRearWheelsCollider", &C::ExtraRearWheelsCollider);
    t.field("applyEngineTorqueToExtraRearWheelColliders", &C::applyEngineTorqueToExtraRearWheelColliders);
    t.field("_wheelTypeChoise", &C::_wheelTypeChoise);
    t.field("COM", &C::COM);
    t.field("chassis", &C::chassis);
    t.field("canControl", &C::canControl);
    t.field("runEngineAtAwake", &C::runEngineAtAwake);
    t.field("canEngineStall", &C::canEngineStall);
    t.field("engineRunning", &C::engineRunning);
    t.field("autoReverse", &C::autoReverse);
    t.field("automaticGear", &C::automaticGear);
    t.field("canGoReverseNow", &C::canGoReverseNow);
    t.field("engineTorqueCurve", &C::engineTorqueCurve);
    t.field("gearSpeed", &C::gearSpeed);
    // The range bounds this one figure; checkDrivable is stricter and also refuses a torque of 0.
    // The same goes for maxspeed.
    t.field("engineTorque", &C::engineTorque).range(0, 1e6);
    // Each limit is tested by itself, so a maximum below the minimum passes here and is caught by
    // checkDrivable, which compares the two.
    t.field("maxEngineRPM", &C::maxEngineRPM).range(0, 30000);
    t.field("minEngineRPM", &C::minEngineRPM).range(0, 30000);
    t.field("steerAngle", &C::steerAngle).range(0, 80);
    t.field("highspeedsteerAngle", &C::highspeedsteerAngle);
    t.field("highspeedsteerAngleAtspeed", &C::highspeedsteerAngleAtspeed);
    t.field("antiRoll", &C::antiRoll);
    t.field("speed", &C::speed);
    t.field("brake", &C::brake).range(0, 1e6);
    t.field("maxspeed", &C::maxspeed).range(0, 1000);
    t.field("useDifferential", &C::useDifferential);
    t.field("differentialRatioRight", &C::differentialRatioRight);
    t.field("differentialRatioLeft", &C::differentialRatioLeft);
    t.field("differentialDifference", &C::differentialDifference);
    t.field("resetTime", &C::resetTime);
    t.field("defSteerAngle", &C::defSteerAngle);
    t.field("currentGear", &C::currentGear);
    // The gear tables are checked against this count, so raising it in a car file means adding
    // entries to gearSpeed and engineTorqueCurve too.
    t.field("totalGears", &C::totalGears).range(1, 20);
    t.field("changingGear", &C::changingGear);
    t.field("reversing", &C::reversing);
    t.field("acceleration", &C::acceleration);
    t.field("lastVelocity", &C::lastVelocity);
    t.field("engineStarting", &C::engineStarting);
    t.field("grassPhysicsMaterial", &C::grassPhysicsMaterial);
    t.field("sandPhysicsMaterial", &C::sandPhysicsMaterial);
    t.field("UseTerrainSplatMapForGroundPhysic", &C::UseTerrainSplatMapForGroundPhysic);
    t.field("gasInput", &C::gasInput);
    t.field("brakeInput", &C::brakeInput);
    t.field("steerInput", &C::steerInput);
    t.field("clutchInput", &C::clutchInput);
    t.field("handbrakeInput", &C::handbrakeInput);
    t.field("fuelInput", &C::fuelInput);
    t.field("boostInput", &C::boostInput);
    t.field("engineRPM", &C::engineRPM);
    t.field("ABS", &C::ABS);
    t.field("ASR", &C::ASR);
    // Driver input.
    t.field("mobileController", &C::mobileController);
    t.field("_mobileControllerType", &C::_mobileControllerType);
    t.field("useAccelerometerForSteer", &C::useAccelerometerForSteer);
    t.field("steeringWheelControl", &C::steeringWheelControl);
    t.field("gyroTiltMultiplier", &C::gyroTiltMultiplier);
    t.field("demoGUI", &C::demoGUI);
    t.field("defbrakePedalPosition", &C::defbrakePedalPosition);
    t.field("autoFindButtons", &C::autoFindButtons);
    t.field("gasPedal", &C::gasPedal);
    t.field("brakePedal", &C::brakePedal);
    t.field("leftArrow", &C::leftArrow);
    t.field("rightArrow", &C::rightArrow);
    t.field("handbrakeGui", &C::handbrakeGui);
    t.field("boostGui", &C::boostGui);
    t.field("gasPedalUI", &C::gasPedalUI);
    t.field("brakePedalUI", &C::brakePedalUI);
    t.field("leftArrowUI", &C::leftArrowUI);
    t.field("rightArrowUI", &C::rightArrowUI);
    t.field("handbrakeUI", &C::handbrakeUI);
    t.field("boostUI", &C::boostUI);
    t.field("isBoost", &C::isBoost);
    t.field("steeringWheelMaximumsteerAngle", &C::steeringWheelMaximumsteerAngle);
    t.field("steeringWheelGuiScale", &C::steeringWheelGuiScale);
    t.field("steeringWheelXOffset", &C::steeringWheelXOffset);
    t.field("steeringWheelYOffset", &C::steeringWheelYOffset);
    t.field("steeringWheelPivotPos", &C::steeringWheelPivotPos);
    t.field("steeringWheelResetPosspeed", &C::steeringWheelResetPosspeed);
    t.field("steeringWheelTexture", &C::steeringWheelTexture);
    t.field("steeringWheelsteerAngle", &C::steeringWheelsteerAngle);
    t.field("touchId", &C::touchId);
    // Sounds and effects.
    t.field("dashBoard", &C::dashBoard);
    t.field("_dashboardType", &C::_dashboardType);
    t.field("SteeringWheel", &C::SteeringWheel);
    t.field("_rotationValueFL", &C::_rotationValueFL);
    t.field("_rotationValueFR", &C::_rotationValueFR);
    t.field("_rotationValueRL", &C::_rotationValueRL);
    t.field("_rotationValueRR", &C::_rotationValueRR);
    t.field("rotationValueExtra", &C::rotationValueExtra);
    t.field("headLightsOn", &C::headLightsOn);
    t.field("engineStartSound", &C::engineStartSound);
    t.field("engineSoundOn", &C::engineSoundOn);
    t.field("engineSoundOff", &C::engineSoundOff);
    t.field("gearShiftingSound", &C::gearShiftingSound);
    t.field("crashSound", &C::crashSound);
    t.field("brakeSound", &C::brakeSound);
    t.field("skidSound", &C::skidSound);
    t.field("engineStartClip", &C::engineStartClip);
    t.field("engineClipOn", &C::engineClipOn);
    t.field("engineClipOff", &C::engineClipOff);
    t.field("asphaltSkidClip", &C::asphaltSkidClip);
    t.field("brakeClip", &C::brakeClip);
    t.field("gearShiftingClips", &C::gearShiftingClips);
    t.field("crashClips", &C::crashClips);
    t.field("minEngineSoundPitch", &C::minEngineSoundPitch);
    t.field("maxEngineSoundPitch", &C::maxEngineSoundPitch);
    t.field("minEngineSoundVolume", &C::minEngineSoundVolume);
    t.field("maxEngineSoundVolume", &C::maxEngineSoundVolume);
    t.field("maxGearShiftingSoundVolume", &C::maxGearShiftingSoundVolume);
    t.field("maxCrashSoundVolume", &C::maxCrashSoundVolume);
    t.field("maxBrakeSoundVolume", &C::maxBrakeSoundVolume);
    t.field("allAudioSources", &C::allAudioSources);
    t.field("allContactParticles", &C::allContactParticles);
    t.field("UIInputs", &C::UIInputs);
    t.field("RPMNeedle", &C::RPMNeedle);
    t.field("KMHNeedle", &C::KMHNeedle);
    t.field("RPMNeedleRotation", &C::RPMNeedleRotation);
    t.field("KMHNeedleRotation", &C::KMHNeedleRotation);
    t.field("smoothedNeedleRotation", &C::smoothedNeedleRotation);
    t.field("RPMNeedleLume", &C::RPMNeedleLume);
    t.field("KMHNeedleLume", &C::KMHNeedleLume);
    t.field("minimumRPMNeedleAngle", &C::minimumRPMNeedleAngle);
    t.field("maximumRPMNeedleAngle", &C::maximumRPMNeedleAngle);
    t.field("minimumKMHNeedleAngle", &C::minimumKMHNeedleAngle);
    t.field("maximumKMHNeedleAngle", &C::maximumKMHNeedleAngle);
    t.field("_groundMaterial", &C::_groundMaterial);
    t.field("wheelSlipAsphalt", &C::wheelSlipAsphalt);
    t.field("wheelSlipSand", &C::wheelSlipSand);
    t.field("exhaustGas", &C::exhaustGas);
    t.field("chassisVerticalLean", &C::chassisVerticalLean);
    t.field("chassisHorizontalLean", &C::chassisHorizontalLean);
    t.field("horizontalLean", &C::horizontalLean);
    t.field("verticalLean", &C::verticalLean);
    t.field("headLights", &C::headLights);
    t.field("brakeLights", &C::brakeLights);
    t.field("reverseLights", &C::reverseLights);
    t.field("brakeLightInput", &C::brakeLightInput);
    t.field("useDamage", &C::useDamage);
    t.field("deformableMeshFilters", &C::deformableMeshFilters);
    t.field("randomizeVertices", &C::randomizeVertices);
    t.field("damageRadius", &C::damageRadius);
    t.field("minimumVertDistanceForDamagedMesh", &C::minimumVertDistanceForDamagedMesh);
    t.field("sleep", &C::sleep);
    t.field("maximumDamage", &C::maximumDamage);
    t.field("minimumCollisionForce", &C::minimumCollisionForce);
    t.field("damageMultiplier", &C::damageMultiplier);
    t.field("contactSparkle", &C::contactSparkle);
    t.field("maximumContactSparkle", &C::maximumContactSparkle).range(0, 100);  // copies made at start
    t.field("contactSparkeList", &C::contactSparkeList);
    t.field("repairNow", &C::repairNow);
    t.field("localVector", &C::localVector);
    // Game hooks.
    t.field("spawn_point", &C::spawn_point);
    t.field("reposition_point", &C::reposition_point);
    t.field("game_manager", &C::game_manager);
    t.field("time_", &C::time_);
    t.field("last_time", &C::last_time);
    t.field("isTrigButton1", &C::isTrigButton1);
    t.field("isTrigButton2", &C::isTrigButton2);

    // Methods listed here can be called by name, as this file does with respawn_vehicle on the
    // level, so their texts have to stay in step with such callers.
    t.method("KillOrStartEngine", &C::KillOrStartEngine);
    t.method("StartEngine", &C::StartEngine);
    t.method("ChangingGear", &C::ChangingGear);
    t.method("CreateWheelColliders", &C::CreateWheelColliders);
    t.method("resetCar_at_CheckPoint", &C::resetCar_at_CheckPoint);
    t.method("resetCarPosition", &C::resetCarPosition);
    t.method("resetCar_transform", &C::resetCar_transform);
    t.method("reset_kinematic", &C::reset_kinematic);
    t.method("reset_delay", &C::reset_delay);
    t.method("soundOnOff", &C::soundOnOff);
    t.method("sound_off", &C::sound_off);
}

// The run report's car section: the player's car (tagged "Player"), else the first car found.
ZEL_REPORT_SECTION("car") {
    TorqCarControllerV2* car = nullptr;
    for (auto* c : world.findObjectsOfType<TorqCarControllerV2>()) {
        // The first car stays chosen until one tagged Player turns up, and the search then ends.
        // With cars A, B and C where B has the tag, A is taken first, B replaces it and C is not
        // looked at.
        if (!car || c->gameObject().CompareTag("Player")) car = c;
        if (c->gameObject().CompareTag("Player")) break;
    }
    // A world without a car gives no section at all, which a reader can tell from a car at speed
    // 0.
    if (!car) return std::nullopt;
    Vector3 p = car->transform().position();
    return nlohmann::json{{"speed", car->speed},
                          {"engineRPM", car->engineRPM},
                          {"currentGear", car->currentGear},
                          {"engineRunning", car->engineRunning},
                          {"position", {p.x, p.y, p.z}}};
}

}  // namespace zel

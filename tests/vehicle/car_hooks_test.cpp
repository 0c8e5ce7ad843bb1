// The car's game hooks on a small hand-made world: finish, world bounds, put-backs, the frozen
// level, the floor switches, and the check of the car's data.
#include "vehicle/car_test_level.h"
#include "platform/app/frame.h"
#include "platform/gui/gui.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "vehicle/TorqCarControllerV2.h"

#include <gtest/gtest.h>

#include <functional>

namespace zel {

// Puts respawn_vehicle into the component's type record under that string, so that the method can
// be found on the test level by name.
ZEL_COMPONENT(CarTestLevel, "CarTestLevel") { t.method("respawn_vehicle", &CarTestLevel::respawn_vehicle); }

namespace {

// Each rig owns a World with a ground, a four-wheeled car and, on request, a level. The pointers
// are borrowed from that World and end with the rig. Game_Manager::instance is global, so of two
// living rigs with a level the one built last provides it.
struct CarRig {
    World w;
    CarTestLevel* level = nullptr;
    TorqCarControllerV2* car = nullptr;
    Rigidbody* rb = nullptr;
    GameObject* carGo = nullptr;

    // `configure` may spoil the car's data before it is created.
    explicit CarRig(bool withLevel, const std::function<void(TorqCarControllerV2&)>& configure = {}) {
        // Without a level, the instance pointer is not touched here; it is null because every
        // earlier rig cleared it in its destructor.
        if (withLevel) {
            auto& lv = w.createObject("Game_Manager");
            level = &lv.AddComponent<CarTestLevel>();
            Game_Manager::instance = level;
            level->CloseButton1 = &w.createObject("Close1");
            level->CloseButton2 = &w.createObject("Close2");
        }
        auto& ground = w.createObject("Ground");
        // The box is 1 m high and its centre lies at -0.5, so its top surface is at y = 0.
        ground.transform().setPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().setSize({100, 1, 100});

        carGo = &w.createObject("TestCar");
        // The car stays inactive while it is put together, so that it first wakes with its wheels,
        // gears and curves in place.
        carGo->SetActive(false);
        carGo->transform().setPosition({0, 0.6f, 0});
        rb = &carGo->AddComponent<Rigidbody>();
        rb->mass = 1200;
        carGo->AddComponent<BoxCollider>().setSize({1.8f, 0.5f, 4});
        car = &carGo->AddComponent<TorqCarControllerV2>();
        // Speeds, curves and totalGears must agree: two of each here. BadCarDataIsRefusedByName
        // breaks this agreement one field at a time.
        car->gearSpeed = {30, 60};
        car->totalGears = 2;
        car->engineTorqueCurve = {EngineTorqueCurve({{0, 1}}), EngineTorqueCurve({{0, 1}})};
        // The slots and the positions in `at` share one order: front left, front right, rear left,
        // rear right. Left is negative x and front is positive z. Changing one table alone would
        // give the car crossed wheels.
        Ref<WheelCollider>* slots[] = {&car->FrontLeftWheelCollider, &car->FrontRightWheelCollider,
                                       &car->RearLeftWheelCollider, &car->RearRightWheelCollider};
        const Vector3 at[] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
        for (int i = 0; i < 4; ++i) {
            auto& wg = w.createObject("W" + std::to_string(i), &carGo->transform());
            wg.transform().setLocalPosition(at[i]);
            auto& wc = wg.AddComponent<WheelCollider>();
            wc.radius = 0.35f;
            wc.suspensionDistance = 0.3f;
            *slots[i] = &wc;
        }
        // Runs after all the defaults, so its changes are not overwritten, and before activation,
        // so the car's data check sees them.
        if (configure) configure(*car);
        carGo->SetActive(true);
    }
    // The body of a destructor runs before the members are destroyed, so the global pointer is
    // cleared while the level still exists and never dangles into the next test.
    ~CarRig() { Game_Manager::instance = nullptr; }

    // Makes a new object on every call, even for a repeated name. It has no collider, so physics
    // never reports it; the tests hand it to the car's handlers themselves.
    GameObject& object(const std::string& name, const std::string& tag = "Untagged") {
        auto& o = w.createObject(name);
        o.setTag(tag);
        return o;
    }
};

TEST(CarHooks, FinishOnlyOnContact) {
    CarRig r(true);
    auto& finish = r.object("Finish", "LevelFinish");
    auto& box = finish.AddComponent<BoxCollider>();
    // Passing through the finish as a trigger must leave the level in play. The same box completes
    // it only when it arrives as a collision below.
    r.car->onTriggerEnter(box);
    EXPECT_EQ(r.level->current_Status, Game_Manager::Game_Play);
    Collision c;
    c.collider = &box;
    c.gameObject = &finish;
    r.car->onCollisionEnter(c);
    EXPECT_EQ(r.level->current_Status, Game_Manager::Game_Complete);
}

TEST(CarHooks, OneRespawnRequestPerFall) {
    CarRig r(true);
    auto& b1 = r.object("Bounds1", "WorldBounds");
    auto& b2 = r.object("Bounds2", "WorldBounds");
    r.car->handleTriggerEnter(b1);
    // The first fall set time_ to 1, and that mark makes the car ignore the second bounds object,
    // so the count stays at 1.
    r.car->handleTriggerEnter(b2);
    EXPECT_EQ(r.level->respawns, 1);
    EXPECT_EQ(r.car->time_, 1.f);
    r.car->spawn_point = &r.object("StartCheckPoint");
    // The put-back clears time_, which arms the car for another request: the next fall raises the
    // count from 1 to 2.
    r.car->resetCar_at_CheckPoint();
    EXPECT_EQ(r.car->time_, 0.f);
    r.car->handleTriggerEnter(b1);
    EXPECT_EQ(r.level->respawns, 2);
}

TEST(CarHooks, FallsOutsidePlayAreIgnored) {
    for (auto status : {Game_Manager::Game_Pause, Game_Manager::Game_Failed, Game_Manager::Game_Complete,
                        Game_Manager::Game_Revive, Game_Manager::Halt}) {
        SCOPED_TRACE(status);
        // A fresh rig for each status, so that no mark or count carries over from the previous
        // round.
        CarRig r(true);
        r.level->current_Status = status;
        r.car->handleTriggerEnter(r.object("Bounds", "WorldBounds"));
        EXPECT_EQ(r.level->respawns, 0);
        EXPECT_EQ(r.level->current_Status, status);
        EXPECT_EQ(r.car->time_, 0.f);
    }
}

TEST(CarHooks, RepositionDialogOnScreenFailsTheLevel) {
    CarRig r(true);
    auto& dialog = r.object("RepositionDialogue");
    r.level->repositionDialogue = &dialog;
    dialog.SetActive(false);
    r.car->handleTriggerEnter(r.object("Bounds", "WorldBounds"));
    EXPECT_EQ(r.level->respawns, 1);  // hidden dialog: a normal respawn
    // No put-back ran after the first fall, so the mark is cleared by hand. Otherwise the second
    // fall would count as a repeat and never get as far as the visible dialog.
    r.car->time_ = 0;
    dialog.SetActive(true);
    r.car->handleTriggerEnter(r.object("Bounds2", "WorldBounds"));
    EXPECT_EQ(r.level->respawns, 1);
    EXPECT_EQ(r.level->current_Status, Game_Manager::Game_Failed);
}

TEST(CarHooks, PutBackHoldsTheCarForEightFrames) {
    CarRig r(true);
    // Lets the car start up first, so that the frames counted below belong to the put-back alone.
    runHeadlessFrames(r.w, 2);
    auto& point = r.object("StartCheckPoint");
    point.transform().setPosition({5, 3, 7});
    point.transform().setEulerAngles({0, 90, 0});
    r.car->spawn_point = &point;
    r.car->currentGear = 1;
    r.car->gasInput = 1;
    r.car->resetTime = 2;
    // Starts from a status other than Game_Play, so that the return to play can be seen as the
    // work of the put-back.
    r.level->current_Status = Game_Manager::Halt;
    r.car->resetCar_at_CheckPoint();
    EXPECT_EQ(r.car->currentGear, 0);
    EXPECT_EQ(r.car->gasInput, 0.f);
    EXPECT_EQ(r.car->resetTime, 0.f);
    EXPECT_TRUE(r.rb->isKinematic);
    EXPECT_FALSE(r.level->CloseButton1->activeSelf());
    EXPECT_FALSE(r.level->CloseButton2->activeSelf());
    EXPECT_EQ(r.level->current_Status, Game_Manager::Game_Play);
    for (int f = 1; f <= 8; ++f) {
        runHeadlessFrames(r.w, 1);
        SCOPED_TRACE(f);
        // Frames 1 to 7 must show the car kinematic, at the point and turned with it; the eighth
        // frame releases it.
        if (f < 8) {
            EXPECT_TRUE(r.rb->isKinematic);
            Vector3 p = r.carGo->transform().position();
            EXPECT_NEAR(glm::length(p - Vector3(5, 3, 7)), 0.f, 1e-4f);
            EXPECT_NEAR(r.carGo->transform().eulerAngles().y, 90.f, 1e-3f);
        } else {
            EXPECT_FALSE(r.rb->isKinematic);
        }
    }
    // Ten frames are a sixth of a second, in which a free fall covers about 0.14 m: from 3 m to
    // roughly 2.86 m, just under the limit of 2.9.
    runHeadlessFrames(r.w, 10);  // released: gravity acts again
    EXPECT_LT(r.carGo->transform().position().y, 2.9f);
}

// Both put-backs clear time_ and hold the body, but only resetCar_at_CheckPoint also sets
// resetTime back to zero.
TEST(CarHooks, RepositionKeepsTheUpsideDownTimer) {
    CarRig r(true);
    r.car->reposition_point = &r.object("Repo");
    r.car->resetTime = 2;
    r.car->time_ = 1;
    r.car->resetCarPosition();
    EXPECT_EQ(r.car->resetTime, 2.f);
    EXPECT_EQ(r.car->time_, 0.f);
    EXPECT_TRUE(r.rb->isKinematic);
    // Without a point nothing moves and nothing breaks.
    CarRig q(true);
    // This rig has no spawn_point, so the call must return without making the body kinematic.
    q.car->resetCar_at_CheckPoint();
    EXPECT_FALSE(q.rb->isKinematic);
}

TEST(CarHooks, FrozenLevelBrakesAndIgnoresGas) {
    CarRig r(true);
    runHeadlessFrames(r.w, 150);  // engine started
    r.level->current_Status = Game_Manager::Halt;
    r.car->gasInput = 1;
    // Calls the physics step directly, so that the values checked are those of exactly one step
    // after the freeze.
    r.car->fixedUpdate();
    EXPECT_EQ(r.car->brakeInput, 1.f);
    EXPECT_EQ(r.car->gasInput, 0.f);
    EXPECT_EQ(r.car->boostInput, 1.f);
    EXPECT_EQ(r.car->RearLeftWheelCollider->motorTorque, 0.f);
}

// Entering returns true only while the car is inside both buttons. Each button has its own flag,
// set on entering and cleared on leaving, so visiting them one after the other is not enough.
TEST(CarHooks, FloorSwitchPair) {
    CarRig r(true);
    auto& b1 = r.object("button1");
    auto& b2 = r.object("button2");
    EXPECT_FALSE(r.car->handleTriggerEnter(b1));
    r.car->handleTriggerExit(b1);
    EXPECT_FALSE(r.car->handleTriggerEnter(b2));  // button1 already left
    r.car->handleTriggerExit(b2);
    EXPECT_FALSE(r.car->handleTriggerEnter(b1));
    EXPECT_TRUE(r.car->handleTriggerEnter(b2));  // inside both
    // Leaving some other object must not clear the flags of the two buttons.
    r.car->handleTriggerExit(r.object("Bounds", "WorldBounds"));
    EXPECT_TRUE(r.car->isTrigButton1 && r.car->isTrigButton2);
}

TEST(CarHooks, WithoutLevelControllerTheHooksAreSkipped) {
    log::setCapture(true);
    log::clearCaptured();
    CarRig r(false);
    auto& finish = r.object("Finish", "LevelFinish");
    r.car->handleCollisionWith(finish);
    r.car->handleTriggerEnter(r.object("Bounds", "WorldBounds"));
    runHeadlessFrames(r.w, 10);
    EXPECT_EQ(r.car->time_, 0.f);
    // With no level the hooks must stay quiet as well as harmless: each captured line has to be
    // below Warning.
    for (auto& line : log::captured()) EXPECT_LT(line.level, log::Level::Warning) << line.text;
    log::setCapture(false);
}

// Each case spoils one field of an otherwise good car. The car must log an error that holds both
// its object name and the field, and then switch itself off.
TEST(CarHooks, BadCarDataIsRefusedByName) {
    struct Bad {
        const char* field;
        std::function<void(TorqCarControllerV2&)> spoil;
    };
    const Bad cases[] = {
        {"gearSpeed", [](TorqCarControllerV2& c) { c.gearSpeed = {30}; }},
        {"engineTorqueCurve", [](TorqCarControllerV2& c) { c.engineTorqueCurve.pop_back(); }},
        {"gearSpeed[0]", [](TorqCarControllerV2& c) { c.gearSpeed[0] = 0; }},
        {"RearLeftWheelCollider", [](TorqCarControllerV2& c) { c.RearLeftWheelCollider = nullptr; }},
        {"totalGears", [](TorqCarControllerV2& c) { c.totalGears = 0; }},
    };
    // Keeps the errors this test provokes out of the printed output; printing is switched on again
    // at the end.
    log::setPrint(false);
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.field);
        // Capture has to start before the rig is built, because the data check already reports
        // while the constructor activates the car.
        log::setCapture(true);
        log::clearCaptured();
        CarRig r(false, b.spoil);
        bool named = false;
        for (auto& line : log::captured()) {
            if (line.level == log::Level::Error && line.text.find("TestCar") != std::string::npos &&
                line.text.find(b.field) != std::string::npos)
                named = true;
        }
        EXPECT_TRUE(named);
        EXPECT_FALSE(r.car->enabled());
        runHeadlessFrames(r.w, 5);  // a refused car is simply not driven
        EXPECT_FALSE(r.car->engineStarting);
    }
    log::setCapture(false);
    log::setPrint(true);
}

TEST(CarHooks, UpsideDownCarStandsUpOnlyWithoutSpawnPoint) {
    for (bool withSpawn : {false, true}) {
        SCOPED_TRACE(withSpawn);
        CarRig r(false);
        if (withSpawn) r.car->spawn_point = &r.object("Spawn");
        r.carGo->transform().setEulerAngles({0, 0, 180});  // on its roof
        r.carGo->transform().setPosition({0, 1.0f, 0});
        // After 180 frames, or three seconds, on its roof the timer must exceed 2.5. Half a second
        // later it is below 1 only if the car has stood up and the timer has begun again.
        runHeadlessFrames(r.w, 60 * 3);
        EXPECT_GT(r.car->resetTime, 2.5f);
        runHeadlessFrames(r.w, 30);
        float roll = r.carGo->transform().eulerAngles().z;
        if (withSpawn) {
            EXPECT_TRUE(torq::tipped(roll));
        } else {
            EXPECT_FALSE(torq::tipped(roll));
            EXPECT_LT(r.car->resetTime, 1.f);
        }
    }
}

// The drawn steering wheel: shown in play, hidden in the respawn dialog and in slow motion;
// tilt mode switches it off.
TEST(CarHooks, SteeringWheelIsDrawnOnlyInPlay) {
    CarRig r(true);
    r.car->mobileController = true;
    r.car->steeringWheelControl = true;
    r.car->steeringWheelTexture = "steering_wheel.png";
    r.car->steeringWheelsteerAngle = 30;
    // Runs one frame first, so that the draw commands searched reflect the state the test has just
    // set.
    auto drawn = [&] {
        runHeadlessFrames(r.w, 1);
        for (auto& c : r.w.service<GuiSystem>().commands()) {
            if (c.kind == GuiCommand::Kind::Texture && c.text == "steering_wheel.png") return true;
        }
        return false;
    };
    EXPECT_TRUE(drawn());
    r.level->current_Status = Game_Manager::Game_Revive;
    EXPECT_FALSE(drawn());
    r.level->current_Status = Game_Manager::Game_Play;
    Time::setTimeScale(0.2f);
    EXPECT_FALSE(drawn());
    // Back to normal speed before tilt mode is tried; otherwise slow motion alone would hide the
    // wheel and the next check would prove nothing. The time scale is also shared with later
    // tests.
    Time::setTimeScale(1);
    r.car->useAccelerometerForSteer = true;
    EXPECT_FALSE(drawn());
    EXPECT_FALSE(r.car->steeringWheelControl);
}

}  // namespace
}  // namespace zel

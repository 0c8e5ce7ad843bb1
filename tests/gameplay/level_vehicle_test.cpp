// The player's car in a level: the specs table by car and level, the spawn from the garage's
// pick (and from a bad pick), the start of play, and the steering-mode cycle.
#include "gameplay/level_run.h"
#include "gameplay/level_tables.h"
#include "platform/anim/animation.h"
#include "support/temp_assets.h"

namespace zel::test {
namespace {

// These tests follow the player's car from table lookup to driving. The lookup is checked directly
// first, then supplies the expected figures for cars that a LevelRun spawns, where an index
// outside the line-up falls back to car 0. One test builds its own small world, so the level has
// no car templates and the tagged scene object must serve instead. The rest advance simulated time
// or press controls and read the state back from Game_Manager and the car controller.
TEST(LevelVehicle, SpecsByCarAndLevel) {
    SourceAssets assets;  // each level's set of figures is in the levels table
    const VehicleSpecs common{2500, 110, 1000, 8000, 3000};
    struct Case {
        int car;
        const char* level;
        std::optional<VehicleSpecs> specs;
    };
    // Car 0 is the one whose figures vary by level here: torque 800 in Level1 but 1200 in Level4
    // and Level11. Car 2 has figures in Level6 and none in Level7, so a valid car can still yield
    // nullopt. Indices -1 and 10 lie just past either end of the line-up.
    const Case cases[] = {
        {0, "Level1", VehicleSpecs{800, 60, 1000, 6000, 2000}},
        {0, "Level4", VehicleSpecs{1200, 80, 1000, 6000, 2000}},
        {0, "Level11", VehicleSpecs{1200, 80, 1000, 6000, 2000}},
        {1, "Level1", common},
        {1, "Level9", common},
        {2, "Level6", common},
        {2, "Level7", std::nullopt},
        {2, "Level11", std::nullopt},
        {3, "Level3", common},
        {9, "Level10", common},
        {-1, "Level1", std::nullopt},
        {10, "Level2", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(vehicleSpecsFor(c.car, c.level), c.specs) << c.car << " in " << c.level;
}

TEST(LevelVehicle, TheGaragesCarIsSpawnedOnTheStartPointWithItsLevelFigures) {
    for (int car : {0, 2, 5, 9}) {
        SCOPED_TRACE(car);
        LevelRun r("Level1", false, 1, car);
        ASSERT_TRUE(r.car());
        EXPECT_EQ(r.gm().current_car->name(), "Car" + std::to_string(car));
        Vector3 at = r.w.find("Level/StartPoint")->transform().position();
        EXPECT_LT(glm::distance(r.gm().current_car->transform().position(), at), 1e-3f);
        // The dereference needs Level1 figures for every car in the loop; a car added to the list
        // without them would read an empty optional.
        auto specs = *vehicleSpecsFor(car, "Level1");
        EXPECT_EQ(r.car()->engineTorque, specs.engineTorque);
        EXPECT_EQ(r.car()->maxspeed, specs.maxspeed);
        EXPECT_EQ(r.car()->maxEngineRPM, specs.maxEngineRPM);
        EXPECT_EQ(r.car()->brake, specs.brake);
    }
}

TEST(LevelVehicle, ACarIndexOutsideTheLineUpSpawnsCarZeroWithAWarning) {
    for (int bad : {10, 42, -1}) {
        LevelRun r("Level1", false, 1, bad);
        ASSERT_TRUE(r.car()) << bad;
        EXPECT_EQ(r.gm().current_car->name(), "Car0");
        EXPECT_EQ(Store_Manager::current_vehicle_no, 0);  // everything after agrees on car 0
        // 800 is car 0's Level1 torque, so the fallback must replace the figures as well as the
        // name.
        EXPECT_EQ(r.car()->engineTorque, 800);
        EXPECT_TRUE(ServicesWorld::loggedPrefix("car index " + std::to_string(bad) + " is outside"));
    }
}

TEST(LevelVehicle, WithoutTemplatesTheScenesPlayerCarIsUsedAsItIs) {
    ServicesWorld s;
    // Level state lives in statics that outlast a world, so it is reset before the hand-made level
    // loads and again at the end.
    resetLevelStatics();
    TempAssets assets;
    assets.write("scenes/build.json", R"({"scenes": ["Level1"]})");
    assets.write("scenes/Level1.json", R"({"objects": [
        {"name": "Game_Manager", "components": [{"type": "Game_Manager"}]},
        {"name": "Mine", "tag": "Player"}]})");
    // The build table must be read before a scene is loaded by name, and both JSON files must be
    // written before that.
    s.world.service<SceneManager>().loadBuildTable();
    s.world.service<SceneManager>().loadNow("Level1");
    runHeadlessFrames(s.world, 1);
    ASSERT_TRUE(Game_Manager::instance);
    EXPECT_EQ(Game_Manager::instance->current_car.get(), s.world.find("Mine"));
    runHeadlessFrames(s.world, 200);  // no car controller: nothing breaks
    EXPECT_EQ(Game_Manager::instance->current_Status, Game_Manager::Game_Play);
    resetLevelStatics();
}

TEST(LevelVehicle, PlayStartsAfterTheIntroWithTheCountdownOnlyInATimedLevel) {
    for (const char* level : {"Level1", "Level2"}) {
        SCOPED_TRACE(level);
        LevelRun r(level);
        r.frames(10);
        ASSERT_TRUE(r.gm().current_car->activeSelf());
        auto& intro = r.gm().current_car->AddComponent<Animation>();
        (void)intro;
        // The intro's end is bracketed: still there after 2.2 s, gone 0.4 s later. The countdown
        // flag is read at both points, so it may not start early.
        r.seconds(2.2);
        EXPECT_FALSE(r.gm().isCount_Down);
        EXPECT_TRUE(r.gm().current_car->GetComponent<Animation>());
        r.seconds(0.4);
        EXPECT_FALSE(r.gm().current_car->GetComponent<Animation>());  // the intro ends
        const bool timed = std::string(level) == "Level2";
        EXPECT_EQ(r.gm().isTimeBased, timed);
        EXPECT_EQ(r.gm().isCount_Down, timed);
        if (timed) {
            EXPECT_EQ(r.gm().start_min, 1);
            EXPECT_EQ(r.gm().start_Sec, 30);
        }
    }
}

TEST(LevelVehicle, TheSteeringModeButtonCyclesTiltWheelButtons) {
    LevelRun r;
    r.begin();
    auto* car = r.car();
    struct Step {
        bool tilt, wheel, background;
        int after;
    };
    // A press applies the mode for the current number and then moves the number on: 1 gives tilt
    // and leaves 2, 2 gives the wheel and leaves 0, 0 gives the buttons and leaves 1. The fourth
    // step repeats the first to show that the cycle closes.
    const Step steps[] = {{true, false, false, 2}, {false, true, false, 0}, {false, false, true, 1}, {true, false, false, 2}};
    for (const Step& s : steps) {
        r.gm().switch_control();
        EXPECT_EQ(car->useAccelerometerForSteer, s.tilt);
        EXPECT_EQ(car->steeringWheelControl, s.wheel);
        EXPECT_EQ(r.gm().button_bg_image->activeSelf(), s.background);
        EXPECT_EQ(r.gm().vehicle_control_number, s.after);
    }
    r.gm().vehicle_control_number = 7;  // outside the cycle: only counts on
    r.gm().switch_control();
    EXPECT_EQ(r.gm().vehicle_control_number, 8);
    // Tilt is left over from the fourth step: 7 matches no mode, so the flags stay as they were.
    EXPECT_TRUE(car->useAccelerometerForSteer);
}

TEST(LevelVehicle, TheTouchSettingPutsTheCarOnTheOnScreenButtonsOtherwiseTheyAreHidden) {
    for (bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch" : "keyboard");
        LevelRun r("Level1", false, 1, 0, touch ? R"({"touch_controls": true})" : "");
        r.begin();
        EXPECT_EQ(r.car()->mobileController, touch);
        EXPECT_EQ(r.active("DrivingButtons"), touch);
        EXPECT_EQ(r.active("ControlSwitchButton"), touch);
        // With the on-screen buttons hidden there is no pedal to hold, so the keyboard pass ends
        // here.
        if (!touch) continue;
        // Held through the UI's hit-testing, the gas button moves the car.
        GameObject* gas = r.w.find("Gas");
        ASSERT_TRUE(gas);
        std::string why;
        // The press is not released until the end of the pass, so the pedal stays held for the two
        // seconds that follow.
        ASSERT_TRUE(r.w.service<ui::UiSystem>().pointer(*gas, true, &why)) << why;
        r.seconds(2);
        auto* ramp = gas->GetComponent<TorqUIController>();
        ASSERT_TRUE(ramp);
        EXPECT_TRUE(ramp->pressing);
        EXPECT_EQ(r.car()->gasPedalUI.get(), ramp);
        EXPECT_GT(r.car()->speed, 10.f);
        EXPECT_TRUE(r.w.service<ui::UiSystem>().pointer(*gas, false, &why)) << why;
    }
}

}  // namespace
}  // namespace zel::test

// The garage: the car it opens on, browsing with wrap-around and the statistics, the car it
// saves, its back paths, Start, and the cars shown without being driven.
#include "support/game_world.h"

#include "data/playerData.h"
#include "garage/ShowroomCar.h"
#include "garage/SmoothCamera2D.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/ui/rect_transform.h"

#include <set>
#include "vehicle/CarBodyMesh.h"
#include "vehicle/TorqCarControllerV2.h"

namespace zel {
namespace {

// The fixture writes a save, opens the garage scene on it and lets the tests work its buttons as a
// player would. Results are read from three places that have to agree: the manager's static car
// number, the statistic sliders and the saved data. Since the chosen car and level are statics,
// they can also be checked after the scene has changed. Time moves only when a test asks for it,
// which lets the delayed level load be pinned between two moments.
class Garage : public test::GameWorld {
protected:
    // The save is written before the scene loads because the garage takes its car from it while
    // opening. The 0.3 s then lets the scene settle before the manager is handed out.
    Store_Manager& open(int storedCar = 0) {
        store([&](data_utility& d) { d.current_vehicle = storedCar; });
        load("Store");
        seconds(0.3);
        return *Store_Manager::st_manager;
    }
    // The order is speed, brake, engine torque, and the expected lists in the tests follow it. A
    // garage must already be open, since the manager is reached through its static pointer.
    std::vector<float> sliders() {
        Store_Manager& g = *Store_Manager::st_manager;
        return {g.speed_slider->value(), g.brake_slider->value(), g.engine_torque->value()};
    }
};

TEST_F(Garage, OpensOnTheStoredCarWithItsStatistics) {
    Store_Manager& g = open(3);
    EXPECT_EQ(Store_Manager::current_vehicle_no, 3);
    EXPECT_EQ(g.total_vehicles, 10);
    EXPECT_EQ(sliders(), (std::vector<float>{0.65f, 0.6f, 0.7f}));
    EXPECT_EQ(g.sc2D->target.get(), world.find("Car3"));
    EXPECT_TRUE(active("Start"));
}

TEST_F(Garage, BrowsingWrapsBothWaysAndSelectsTheCar) {
    open(9);
    struct Step {
        const char* button;
        int car;
        std::vector<float> stats;
    } steps[] = {{"NextCar", 0, {0.4f, 0.35f, 0.5f}},
                 {"Previous", 9, {0.9f, 0.95f, 0.97f}},
                 {"Previous", 8, {0.85f, 0.85f, 0.9f}},
                 {"NextCar", 9, {0.9f, 0.95f, 0.97f}},
                 {"NextCar", 0, {0.4f, 0.35f, 0.5f}}};
    for (const Step& s : steps) {
        click(s.button);
        EXPECT_EQ(Store_Manager::current_vehicle_no, s.car) << s.button;
        EXPECT_EQ(sliders(), s.stats) << "car " << s.car;
        EXPECT_EQ(data_utility::instance->current_vehicle, s.car);
    }
    // Browsing to a car saves it: the next visit opens on it.
    for (int i = 0; i < 5; ++i) click("NextCar");
    // Five presses from car 0 reach car 5. Clearing the value in memory first means that the 5
    // read below can only have come from the file.
    data_utility::instance->current_vehicle = 0;
    data_utility::instance->load_file();
    EXPECT_EQ(data_utility::instance->current_vehicle, 5);
    load("Store");
    seconds(0.1);
    EXPECT_EQ(Store_Manager::current_vehicle_no, 5);
}

// Each car of the line-up is shown under a name of its own, above its statistics, and browsing
// changes the name with the car.
TEST_F(Garage, EachCarIsShownUnderItsOwnNameAboveItsStatistics) {
    Store_Manager& g = open(0);
    std::set<std::string> names;
    const ui::Rect stats = world.find("Stats")->GetComponent<ui::RectTransform>()->screenRect();
    for (int car = 0; car < Store_Manager::kLineUp; ++car) {
        // One press ends each pass, so the garage's number must keep step with the loop; a skipped
        // car would stop the test here.
        ASSERT_EQ(Store_Manager::current_vehicle_no, car);
        ASSERT_TRUE(active("CarName"));
        const std::string name = g.car_name->text;
        EXPECT_FALSE(name.empty()) << "car " << car;
        names.insert(name);
        const ui::Rect label = world.find("CarName")->GetComponent<ui::RectTransform>()->screenRect();
        // Screen y grows upwards, so the label's lower edge must be at or over the top edge of the
        // statistics.
        EXPECT_GE(label.yMin(), stats.yMax()) << "above the statistics";
        click("NextCar");
    }
    // The set drops duplicates, so two cars sharing a name would make it smaller than the line-up.
    EXPECT_EQ(names.size(), static_cast<size_t>(Store_Manager::kLineUp)) << "one name per car";
}

TEST_F(Garage, AStoredCarOutsideTheLineUpOpensOnCarZero) {
    for (int stored : {42, -1, 10}) {
        // The captured log is emptied on each pass so that the count of one warning below belongs
        // to this stored value alone.
        log::clearCaptured();
        data_utility::instance.reset();
        Store_Manager& g = open(stored);
        EXPECT_EQ(Store_Manager::current_vehicle_no, 0) << stored;
        EXPECT_EQ(g.sc2D->target.get(), world.find("Car0")) << stored;
        EXPECT_EQ(warnings("is not in the garage's line-up"), 1) << stored;
        EXPECT_EQ(data_utility::instance->current_vehicle, 0) << "the save is mended";
    }
}

TEST_F(Garage, BackClosesADialogFirstAndWaitsOutALoading) {
    Store_Manager& g = open();
    click("Coins/Add");
    EXPECT_TRUE(g.rewarded_dialogue->activeInHierarchy());
    back();
    EXPECT_FALSE(g.rewarded_dialogue->activeInHierarchy());
    // The panel is switched on directly, so no failed purchase has to be staged to test the back
    // key on it.
    g.notEnough_cashPanel->SetActive(true);
    back();
    EXPECT_FALSE(g.notEnough_cashPanel->activeSelf());
    EXPECT_EQ(scene(), "Store");
    g.loading_panel->SetActive(true);
    back();
    EXPECT_EQ(scene(), "Store") << "a load under way is not interrupted";
    g.loading_panel->SetActive(false);
    back();
    EXPECT_EQ(scene(), "Menu");
    // This static carries the request across the scene change: the menu reads it and opens on the
    // level list.
    EXPECT_TRUE(Game_Manager::isLevelShow);
    seconds(0.2);
    EXPECT_TRUE(active("LevelsDialog")) << "the menu opens on the level list";
}

TEST_F(Garage, StartWithNoLevelPickedLoadsLevelOneAfterThreeSeconds) {
    open();
    click("Start");
    EXPECT_TRUE(active("LoadingPanel"));
    EXPECT_FALSE(Store_Manager::showAdsOnce);
    // The load must fall between 2.9 and 3.1 s after the press, which brackets the three-second
    // delay.
    seconds(2.9);
    EXPECT_EQ(scene(), "Store");
    seconds(0.2);
    EXPECT_EQ(scene(), "Level1");
    EXPECT_EQ(Store_Manager::selected_level, "Level1");
}

TEST_F(Garage, CarsAreTheLevelsOwnAndStandStill) {
    open();
    for (int i = 0; i < 10; ++i) {
        GameObject* car = world.find("Car" + std::to_string(i));
        ASSERT_NE(car, nullptr) << i;
        EXPECT_NE(car->GetComponentByTypeName("CarBodyMesh"), nullptr) << "built from the cars/Car" << i << " template";
        for (Component* c : car->GetComponentsInChildren<Component>(true)) {
            // The parts may stay on the shown car as long as they are disabled. The dynamic casts
            // also catch classes derived from these four.
            const bool moving = dynamic_cast<Rigidbody*>(c) || dynamic_cast<TorqCarControllerV2*>(c) || dynamic_cast<WheelCollider*>(c) ||
                                dynamic_cast<AudioSource*>(c);
            if (moving) {
                EXPECT_FALSE(c->enabled()) << "car " << i << " keeps a " << typeid(*c).name();
            }
        }
    }
    const Vector3 before = world.find("Car4")->transform().position();
    // The key is held for the whole two seconds and then released, so a controller still listening
    // would have carried the car away from its recorded position.
    world.service<InputSystem>().setKey("up", true);  // gas, for a car that listened
    seconds(2.0);
    world.service<InputSystem>().setKey("up", false);
    EXPECT_LT(glm::length(world.find("Car4")->transform().position() - before), 1e-3f);
    // Cars 4 and 5 are the tall ones.
    auto height = [&](int i) {
        auto* body = world.find("Car" + std::to_string(i))->GetComponentByTypeName("CarBodyMesh");
        return static_cast<CarBodyFigures*>(dynamic_cast<CarBodyMesh*>(body))->roofHeight;
    };
    // The 0.3 margin keeps a trifling difference in roof height from passing as a tall car.
    EXPECT_GT(height(4), height(0) + 0.3f);
    EXPECT_GT(height(5), height(0) + 0.3f);
}

}  // namespace
}  // namespace zel

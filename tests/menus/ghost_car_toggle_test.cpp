// The Settings panel's ghost car switch: on by default, stored at once, shown as stored on the
// next visit.
#include "support/game_world.h"

namespace zel::test {
namespace {

struct GhostSwitch : GameWorld {};

TEST_F(GhostSwitch, IsOnByDefaultAndKeepsThePlayersChoice) {
    store();
    load("Menu");
    seconds(1.1);
    click("Settings");
    seconds(0.2);
    EXPECT_TRUE(active("GhostCar/On"));
    EXPECT_FALSE(active("GhostCar/Off"));
    EXPECT_FALSE(Prefs::instance().HasKey("GhostCar"));

    click("GhostCar/On");  // pressing "on" switches it off
    seconds(0.1);
    EXPECT_EQ(Prefs::instance().GetInt("GhostCar", -1), 0);
    EXPECT_TRUE(active("GhostCar/Off"));
    EXPECT_FALSE(active("GhostCar/On"));

    load("Menu");
    seconds(1.1);
    click("Settings");
    seconds(0.2);
    EXPECT_TRUE(active("GhostCar/Off")) << "the next visit shows the stored switch";
    click("GhostCar/Off");
    seconds(0.1);
    EXPECT_EQ(Prefs::instance().GetInt("GhostCar", -1), 1);
    EXPECT_TRUE(active("GhostCar/On"));
}

}  // namespace
}  // namespace zel::test

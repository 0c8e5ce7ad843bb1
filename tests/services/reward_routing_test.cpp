// The rewarded-video routing: a reward pays what fits the loaded scene and the pending type, a
// failure handles the free-coins offer, and the pending type is empty afterwards every time.
#include "gameplay/level_run.h"
#include "platform/store/atomic_file.h"
#include "support/temp_assets.h"

#include <fstream>
#include <sstream>

namespace zel::test {
namespace {

// Reads the purse from the save file and not from memory. It gives -1 when the file is missing or
// cannot be parsed, which keeps "nothing saved" apart from a saved purse of 0.
int savedCoins() {
    auto bytes = readWholeFile(data_utility::savePath());
    playerData d;
    std::string why;
    return bytes && readPlayerData(*bytes, d, why) ? d.t_C : -1;
}

bool toastShown(World& w) { return w.find("Message") != nullptr; }

// "Menu" or "Store" with the progress store and the toasts.
struct MenuScene {
    // Declared before the temporary assets, so it is set up first and torn down last.
    ServicesWorld s;
    TempAssets assets;
    explicit MenuScene(const std::string& name) {
        // The level statics outlive a world, so they are cleared here and again in the destructor,
        // whose body still runs while the world exists.
        resetLevelStatics();
        std::stringstream message;
        message << std::ifstream(std::string(ZEL_SOURCE_ASSETS) + "/templates/Message.json").rdbuf();
        assets.write("templates/Message.json", message.str());
        assets.write("scenes/build.json", "{\"scenes\": [\"" + name + "\"]}");
        assets.write("scenes/" + name + ".json", R"({"objects": [
            {"name": "data_utility", "components": [{"type": "data_utility"}]},
            {"name": "SSTools", "components": [{"type": "SSTools"}]}]})");
        // The build table is loaded a second time because the services world read the one from the
        // source assets, which does not describe this single-scene build.
        s.world.service<SceneManager>().loadBuildTable();
        s.world.service<SceneManager>().loadNow(name);
        runHeadlessFrames(s.world, 2);
    }
    ~MenuScene() { resetLevelStatics(); }
};

// The pending type is ignored in the menu: an empty one, and types that belong to other scenes,
// each pay 2000. The world is new in every round, so the purse starts at 0.
TEST(RewardRouting, TheMenuPaysCoinsWhateverIsPendingAndSaves) {
    for (const char* pending : {"", "Respawn", "freecoins"}) {
        MenuScene m("Menu");
        data_utility& store = *data_utility::instance;
        store.RewardType = pending;
        store.Reward_videoAd();
        EXPECT_EQ(store.total_cash, 2000) << pending;
        EXPECT_EQ(savedCoins(), 2000);
        EXPECT_EQ(store.RewardType, "");
        // The toast is looked for one frame after the reward, while the coins and the save are
        // checked at once.
        runHeadlessFrames(m.s.world, 1);
        EXPECT_TRUE(toastShown(m.s.world));
    }
}

// The comparison is case-sensitive: "freecoins" pays in the garage, while "FreeCoins", the
// spelling a level answers to, pays nothing and leaves the panel open.
TEST(RewardRouting, TheGaragePaysOnlyItsOwnTypeInMemoryAndClosesItsNotEnoughCoinsPanel) {
    for (const char* pending : {"freecoins", "FreeCoins", ""}) {
        SCOPED_TRACE(pending);
        ServicesWorld s;
        resetLevelStatics();
        s.world.createObject("data_utility").AddComponent<data_utility>();
        s.world.service<SceneManager>().loadNow("Store");
        runHeadlessFrames(s.world, 2);
        Store_Manager* garage = Store_Manager::st_manager.get();
        ASSERT_TRUE(garage && garage->notEnough_cashPanel);
        garage->notEnough_cashPanel->SetActive(true);
        data_utility& store = *data_utility::instance;
        // Can be -1 when nothing has been saved yet. The test only needs it unchanged, because the
        // garage raises the purse without writing it.
        const int before = savedCoins();
        store.RewardType = pending;
        store.Reward_videoAd();
        const bool pays = std::string(pending) == "freecoins";
        EXPECT_EQ(store.total_cash, pays ? 2000 : 0);
        EXPECT_EQ(savedCoins(), before);  // written with the next save of the store
        EXPECT_EQ(garage->notEnough_cashPanel->activeSelf(), !pays);
        EXPECT_EQ(store.RewardType, "");
        resetLevelStatics();
    }
}

// In a level "FreeCoins" pays and brings up the fail panel, both respawn types move the car and
// close the dialog, and an unknown or empty type does neither.
TEST(RewardRouting, ALevelPaysFreeCoinsOrPutsTheCarBackByThePendingType) {
    struct Case {
        const char* pending;
        int coins;
        bool putBack;
    };
    for (Case c : {Case{"FreeCoins", 2000, false}, Case{"Respawn", 0, true}, Case{"Reposition", 0, true},
                   Case{"", 0, false}, Case{"freecoins", 0, false}}) {
        SCOPED_TRACE(c.pending);
        LevelRun r;
        r.begin();
        r.gm().respawn_vehicle();  // the respawn dialog is open, the car somewhere off the track
        // An x of 40 makes the move visible: the check below takes x back at exactly 0 as proof
        // that the car was put back.
        r.car()->transform().setPosition({40, -20, 90});
        data_utility& store = *data_utility::instance;
        store.RewardType = c.pending;
        store.Reward_videoAd();
        EXPECT_EQ(store.total_cash, c.coins);
        EXPECT_EQ(savedCoins(), c.coins);
        EXPECT_EQ(store.RewardType, "");
        EXPECT_EQ(r.car()->transform().position().x == 0, c.putBack);
        EXPECT_EQ(r.active("RespawnDialogue"), !c.putBack);
        EXPECT_EQ(r.gm()._levelFail->activeSelf(), std::string(c.pending) == "FreeCoins");
    }
}

// The player gets no coins, but must not be stuck in the offer: it closes and the fail panel takes
// its place.
TEST(RewardRouting, AFailedVideoApologisesClosesTheLevelsOfferAndClearsThePendingType) {
    LevelRun r;
    r.begin();
    r.gm().FreeCoins_Dialogue->SetActive(true);
    data_utility& store = *data_utility::instance;
    store.RewardType = "FreeCoins";
    store.Failed_videoAd();
    EXPECT_EQ(store.RewardType, "");
    EXPECT_FALSE(r.gm().FreeCoins_Dialogue->activeSelf());
    EXPECT_TRUE(r.gm()._levelFail->activeSelf());
    EXPECT_EQ(store.total_cash, 0);
    r.frames(1);
    EXPECT_TRUE(toastShown(r.w));
}

TEST(RewardRouting, CoinsStopAtTheLargestPurseInsteadOfWrappingNegative) {
    MenuScene m("Menu");
    data_utility& store = *data_utility::instance;
    // Only 647 below the largest int, so adding the 2000 of the reward would pass it by 1353. The
    // sum must stop at the limit, in memory and in the save.
    store.total_cash = 2147483000;
    store.Reward_videoAd();
    EXPECT_EQ(store.total_cash, 2147483647);
    EXPECT_EQ(savedCoins(), 2147483647);
}

}  // namespace
}  // namespace zel::test

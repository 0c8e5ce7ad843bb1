#pragma once
// A level scene loaded in a world of its own, with a fresh data folder and settings, the local
// ad network installed (a facade only when asked for), and helpers to press its buttons through
// the UI's hit-testing, press keys and run frames.
#include "data/data_utility.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/Timer.h"
#include "garage/Store_Manager.h"
#include "platform/input/input.h"
#include "platform/store/prefs.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"
#include "services/services_world.h"
#include "ui/SSTools.h"
#include "vehicle/TorqCarControllerV2.h"

#include <gtest/gtest.h>

#include <string>

namespace zel::test {

inline void resetLevelStatics() {
    Game_Manager::instance.reset();
    Game_Manager::isPause = false;
    Game_Manager::isLevelShow = false;
    Game_Manager::isLoadingADShow = false;
    Game_Manager::next_level.clear();
    Store_Manager::current_vehicle_no = 0;
    Timer::timer_instance.reset();
    data_utility::instance.reset();
    AdsManager::Instance.reset();
    SSTools::instance.reset();
    LevelDriver::drivesEveryLevel = false;
    Prefs::instance().DeleteAll();
}

// Ads that fill (or never fill) after half a second; rewarded videos play 15 s.
inline sdk::LocalAdSettings levelAds(double fill) {
    sdk::LocalAdSettings s = quickAds();
    s.defaults.fillRate = fill;
    return s;
}

struct LevelRun {
    ServicesWorld services;
    World& w;

    // `ads`: a facade is made first (as the start scene does); `fill` is its fill rate.
    // `gameSettings`: the data folder's config/game.json, when given.
    explicit LevelRun(const std::string& scene = "Level1", bool ads = false, double fill = 1, int car = 0,
                      const std::string& gameSettings = "")
        : services((resetLevelStatics(), levelAds(fill))), w(services.world) {
        if (!gameSettings.empty()) {
            services.writeData("config/game.json", gameSettings);
            Config::reset();
        }
        Store_Manager::current_vehicle_no = car;
        if (ads) {
            services.facade();
            services.seconds(1);  // the first adverts load
        }
        w.service<SceneManager>().loadNow(scene);
    }
    ~LevelRun() {
        resetLevelStatics();
        Time::state().timeScale = 1;
    }

    Game_Manager& gm() { return *Game_Manager::instance; }
    TorqCarControllerV2* car() { return gm().carController(); }
    void frames(int n) { runHeadlessFrames(w, n); }
    void seconds(double s) { services.seconds(s); }
    // The level started: the car active, past the intro.
    void begin() { seconds(3); }
    bool active(const std::string& name) { return w.find(name) != nullptr; }
    // A pointer press and release at the centre of the named object, through hit-testing.
    bool click(const std::string& name) {
        GameObject* go = w.find(name);
        if (!go) return false;
        std::string why;
        bool ok = w.service<ui::UiSystem>().click(*go, &why);
        if (!ok) ADD_FAILURE() << "cannot click " << name << ": " << why;
        frames(1);
        return ok;
    }
    void back() {
        w.service<InputSystem>().backPressed();
        frames(1);
    }
    std::string textOf(const std::string& path) {
        GameObject* go = w.find(path);
        auto* t = go ? go->GetComponent<ui::Text>() : nullptr;
        return t ? t->text : "<none>";
    }
    float timeScale() const { return Time::state().timeScale; }
};

}  // namespace zel::test

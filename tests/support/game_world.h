#pragma once
// The game's own scenes loaded into a test world: source assets, a fresh data directory with a
// progress store, the process-wide flags reset, captured log lines, a 1280 x 720 screen, and
// helpers that press, touch and wait the way a player does.
#include "audio/PlaySound.h"
#include "data/data_utility.h"
#include "garage/Store_Manager.h"
#include "gameplay/Game_Manager.h"
#include "menus/Level_Screen.h"
#include "menus/Menu_Manager.h"
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/core/screen.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/render/render_components.h"
#include "platform/scene/config.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/prefs.h"
#include "platform/store/temp_dir.h"
#include "platform/ui/ui_system.h"
#include "services/AdsManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace zel::test {

class GameWorld : public ::testing::Test {
protected:
    void SetUp() override {
        log::setPrint(false);
        log::setCapture(true);
        log::clearCaptured();
        previousAssets_ = assetsDir();
        previousData_ = persistentDataPath();
        setAssetsDir(ZEL_SOURCE_ASSETS);
        setPersistentDataPath(data.path);
        Config::reset();
        Prefs::instance().DeleteAll();
        Screen::setSize(1280, 720);
        QualitySettings::SetQualityLevel(1);
        Game_Manager::isLevelShow = false;
        Game_Manager::isLoadingADShow = false;
        Game_Manager::next_level.clear();
        Store_Manager::selected_level.clear();
        Store_Manager::current_vehicle_no = 0;
        world.service<SceneManager>().loadBuildTable();
    }
    void TearDown() override {
        Prefs::instance().DeleteAll();
        QualitySettings::SetQualityLevel(1);
        setAssetsDir(previousAssets_);
        setPersistentDataPath(previousData_);
        Config::reset();
        log::setCapture(false);
        log::setPrint(true);
    }

    // The progress store, as the start scene makes it; `setup` changes it before the save.
    data_utility& store(const std::function<void(data_utility&)>& setup = {}) {
        if (data_utility* d = data_utility::instance.get()) return *d;
        auto& go = world.createObject("data_utility");
        auto& d = go.AddComponent<data_utility>();
        if (setup) {
            setup(d);
            d.save_data();
        }
        return d;
    }
    void load(const std::string& scene) { world.service<SceneManager>().loadNow(scene); }
    void seconds(double s) { runHeadlessFrames(world, static_cast<int>(std::lround(s * 60))); }
    // The active object named `name`; "Parent/Child" names a child of the active object Parent.
    GameObject* find(const std::string& name) {
        const size_t slash = name.find('/');
        if (slash == std::string::npos) return world.find(name);
        GameObject* parent = world.find(name.substr(0, slash));
        Transform* t = parent ? parent->transform().find(name.substr(slash + 1)) : nullptr;
        return t && t->gameObject().activeInHierarchy() ? &t->gameObject() : nullptr;
    }
    // A press and release at the object's centre through hit-testing, as a mouse click.
    bool click(const std::string& name) {
        GameObject* go = find(name);
        EXPECT_NE(go, nullptr) << "nothing active named " << name;
        return go && world.service<ui::UiSystem>().click(*go);
    }
    void back() {
        world.service<InputSystem>().backPressed();
        seconds(2.0 / 60);
    }
    void key(const char* name) {
        auto& in = world.service<InputSystem>();
        in.setKey(name, true);
        runHeadlessFrames(world, 1);
        in.setKey(name, false);
        runHeadlessFrames(world, 1);
    }
    bool active(const std::string& name) { return find(name) != nullptr; }
    std::string scene() { return world.service<SceneManager>().activeSceneName(); }
    static int warnings(const std::string& text) {
        int n = 0;
        for (const log::Line& l : log::captured()) n += l.text.find(text) != std::string::npos;
        return n;
    }

    TempDir data;
    World world;
    World::Scope scope{world};

private:
    std::filesystem::path previousAssets_, previousData_;
};

}  // namespace zel::test

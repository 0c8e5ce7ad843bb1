/*
 * Builds an isolated world for service tests and drives it frame by frame. The constructor points
 * the global asset and data directories at the source assets and a temporary directory, turns on
 * log capture and puts local ad and remote-config back ends into the SDK. A test then writes its
 * data files, creates the facade, advances time and inspects request counts, objects and captured
 * lines. Directories, configuration and logging are process-wide, so the destructor puts them
 * back, and two of these worlds should not be alive at once.
 */
#pragma once
// A world with the services installed, a fresh data directory, captured log lines and a clock
// driven in headless frames.
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/scene/config.h"
#include "platform/scene/scene_manager.h"
#include "platform/sdk/sdk.h"
#include "platform/store/temp_dir.h"
#include "services/AdsManager.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>

namespace zel::test {

// The tests' waits are built on these numbers: a one-second step covers the 0.5 s load, a click
// after 1 s is refused by the 3 s limit, and 17 s outlast the 15 s video. Changing one means
// checking those waits.
inline sdk::LocalAdSettings quickAds() {
    sdk::LocalAdSettings s;
    s.defaults.loadLatency = 0.5;
    s.defaults.fillRate = 1;
    s.defaults.failureMessage = "No fill";
    s.displaySeconds = 5;
    s.closableAfter = 3;
    s.rewardedSeconds = 15;
    return s;
}

struct ServicesWorld {
    TempDir data;
    // Both old paths are captured as members, before prepare() replaces them. The order of the
    // members matters: the world also goes before the temporary directory does.
    std::filesystem::path previousAssets = assetsDir();
    std::filesystem::path previousData = persistentDataPath();
    World world;
    sdk::Sdk& sdk;

    // The comma expression makes prepare() run before the SDK service is first asked for, so the
    // service starts with the test directories in place.
    explicit ServicesWorld(sdk::LocalAdSettings ads = quickAds(), sdk::LocalRemoteConfigSettings rc = {})
        : sdk((prepare(), world.service<sdk::Sdk>())) {
        sdk.setAds(std::make_unique<sdk::LocalAdNetwork>(ads));
        sdk.setRemoteConfig(std::make_unique<sdk::LocalRemoteConfig>(rc));
    }
    void prepare() {
        log::setPrint(false);
        log::setCapture(true);
        log::clearCaptured();
        setAssetsDir(ZEL_SOURCE_ASSETS);
        setPersistentDataPath(data.path);
        // Reset after both directories are switched, here and in the destructor, so that settings
        // are not carried from one set of directories to the other.
        Config::reset();
        world.service<SceneManager>().loadBuildTable();
    }
    ~ServicesWorld() {
        setAssetsDir(previousAssets);
        setPersistentDataPath(previousData);
        Config::reset();
        log::setCapture(false);
        log::setPrint(true);
    }

    sdk::LocalAdNetwork& ads() { return *sdk.localAds(); }

    // A facade configured by `setup` before it wakes (no settings file; debug logs on).
    AdsManager& facade(const std::function<void(AdsManager&)>& setup = {}) {
        // Created inactive, so adding the component does not wake it. The ids and the caller's
        // changes are in place before awaken() runs the start-up code.
        auto& go = world.createObject("AdsManager", nullptr, false);
        auto& m = go.AddComponent<AdsManager>();
        m.settingsFile = "";
        m.ShowDebugLogs = true;
        m.AdsAppID = "app";
        m.BannerAdID = "banner";
        m.RectBannerAdID = "rect";
        m.InterstitialMediationID = "mediation";
        m.InterstitialLoadingID = "loading";
        m.InterstitialDelayedID = "delayed";
        m.RewardedVideoAdID = "rewarded";
        if (setup) setup(m);
        world.awaken(go);
        return m;
    }

    // 60 frames make a second, rounded to the nearest frame: 0.1 gives 6, 1.0 / 60 gives 1 and 0
    // runs none.
    void seconds(double s) { runHeadlessFrames(world, static_cast<int>(std::lround(s * 60))); }

    // Compares whole lines, so a message with a changing tail needs loggedPrefix instead.
    static int count(const std::string& text) {
        auto lines = log::captured();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const log::Line& l) { return l.text == text; }));
    }
    static bool logged(const std::string& text) { return count(text) > 0; }
    static bool loggedPrefix(const std::string& prefix) {
        for (auto& l : log::captured())
            if (l.text.rfind(prefix, 0) == 0) return true;
        return false;
    }
    void writeData(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories((data.path / relative).parent_path());
        std::ofstream(data.path / relative) << text;
    }
    GameObject* find(const std::string& name) const { return world.find(name); }
};

}  // namespace zel::test

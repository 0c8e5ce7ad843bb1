#include "platform/app/app.h"

#include "platform/app/frame.h"
#include "platform/app/lifecycle.h"
#include "platform/app/report.h"
#include "platform/core/assets.h"
#include "platform/core/screen.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/net/ping.h"
#include "platform/os/os.h"
#include "platform/scene/config.h"
#include "platform/scene/scene_error.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/atomic_file.h"
#include "platform/store/data_dir.h"
#include "platform/store/output_file.h"
#include "platform/store/prefs.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace zel {

namespace {

std::vector<App::StartupHook>& hooks() {
    static std::vector<App::StartupHook> h;
    return h;
}

std::string& startSceneRef() {
    static std::string s;
    return s;
}
bool& windowedRef() {
    static bool w = false;
    return w;
}

PresentationFactory& factoryRef() {
    static PresentationFactory f;
    return f;
}

// One line whatever the text holds: a name read from a file or an argument may carry a newline.
std::string oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        }
    }
    return out;
}

int startupError(const std::string& what) {
    std::fprintf(stderr, "zelvaro: %s\n", oneLine(what).c_str());
    log::toFile(log::Level::Error, oneLine(what));  // a game started from the desktop has no terminal
    return 2;
}

// The log goes to a file besides standard error, unless nothing is to be logged at all.
void openLogFile(log::Level level) {
    if (level == log::Level::Off) return;
    const std::filesystem::path dir = defaultLogDir();
    std::string why;
    if (dir.empty()) log::warn("no folder for the log file (no home folder found)");
    else if (!log::openFile(dir / "zelvaro.log", log::kLogFileBytes, &why))
        log::warn("cannot write the log file {}: {}", (dir / "zelvaro.log").string(), why);
}

}  // namespace

void setPresentationFactory(PresentationFactory f) { factoryRef() = std::move(f); }
const PresentationFactory& presentationFactory() { return factoryRef(); }

void App::addStartupHook(StartupHook h) { hooks().push_back(std::move(h)); }
void App::setStartScene(const std::string& scene) { startSceneRef() = scene; }
bool App::windowed() { return windowedRef(); }

int App::main(const std::vector<std::string>& args, const std::string& defaultAssets) {
    std::string error;
    auto parsed = parseOptions(args, error);
    if (!parsed) {
        std::fprintf(stderr, "zelvaro: %s\n%s", oneLine(error).c_str(), usageText().c_str());
        return 2;
    }
    const Options& opt = *parsed;
    if (opt.help || opt.version) {
        std::fputs((opt.help ? helpText() : versionText()).c_str(), stdout);
        return 0;
    }
    log::Level level = log::Level::Info;
    log::parseLevel(opt.logLevel, level);
    log::setLevel(level);
    openLogFile(level);

    setAssetsDir(opt.assetsDir.empty() ? std::filesystem::path(defaultAssets) : std::filesystem::path(opt.assetsDir));
    if (!std::filesystem::is_directory(assetsDir())) return startupError("assets folder not found: " + assetsDir().string());
    std::filesystem::path data = opt.dataDir.empty() ? defaultDataDir() : std::filesystem::path(opt.dataDir);
    if (!ensureDir(data, &error)) return startupError("cannot use the data folder " + data.string() + ": " + error);
    setPersistentDataPath(data);
    Screen::setSize(opt.width, opt.height);
    Screen::setFullScreen(opt.fullscreen);

    std::optional<ScenarioPlayer> scenario;
    if (!opt.script.empty()) {
        std::string why;
        auto bytes = readWholeFile(opt.script, &why, kMaxScenarioBytes);
        if (!bytes) return startupError("cannot read the script " + opt.script + ": " + why);
        std::vector<ScenarioAction> actions;
        try {
            actions = parseScenario(std::string(bytes->begin(), bytes->end()), opt.script);
        } catch (const ScenarioError& e) {
            return startupError(e.what());
        }
        // A screenshot that cannot be written fails now, not when the run comes to it.
        for (const ScenarioAction& a : actions) {
            if (a.kind == ScenarioAction::Kind::Screenshot && !outputTargetUsable(a.target, &why))
                return startupError(opt.script + ":" + std::to_string(a.line) + ": screenshot " + a.target + ": " + why);
        }
        scenario.emplace(std::move(actions));
    }
    if (!opt.report.empty() && opt.report != "-" && !outputTargetUsable(opt.report, &error))
        return startupError("cannot write the report " + opt.report + ": " + error);
    // The shipped settings files keep their description, or the game does not start; the
    // player's overrides fall back key by key (logged).
    try {
        Config::checkAll();
    } catch (const SceneError& e) {
        return startupError(e.what());
    }

    if (!Prefs::instance().open(data / "prefs.sqlite", &error) && !error.empty())
        log::warn("settings store: {}", error);

    std::unique_ptr<Presentation> presentation;
    if (!opt.headless && presentationFactory()) {
        presentation = presentationFactory()();
        std::string why;
        if (!presentation->open(opt, why)) {
            log::warn("no window ({}); running headless", why);
            presentation.reset();
        }
    }

    int status = 0;
    bool quit = false;
    {
        World world;
        World::Scope scope(world);
        // Headless frames run far faster than the wall clock: a real echo would answer at a
        // different frame every run. The stand-in answers on the run's own clock instead.
        struct StandInScope {
            ~StandInScope() { setStandInNetwork(std::nullopt); }
        } standInScope;
        if (!presentation) setStandInNetwork(StandInNetwork{[&world] { return world.time().realtime; }, 0.05});
        auto& scenes = world.service<SceneManager>();
        scenes.setFailuresTaken(true);
        try {
            scenes.loadBuildTable();
            startSceneRef().clear();
            windowedRef() = presentation != nullptr;
            for (auto& h : hooks()) h(opt);
            std::string first = !startSceneRef().empty() ? startSceneRef()
                                : opt.scene.empty()      ? scenes.table().front()
                                                         : opt.scene;
            scenes.loadNow(first);
        } catch (const std::exception& e) {  // SceneError, or anything else a first load can raise
            Prefs::instance().close();
            return startupError(e.what());
        }

        FrameHooks hooks;
        hooks.input = [&](World& w) {
            if (presentation) presentation->pollInput(w);
            if (scenario && !scenario->apply(w, w.time().realtime)) quit = true;
        };
        hooks.render = [&](World& w) {
            if (presentation) presentation->render(w);
            if (!scenario) return;
            for (const std::string& file : scenario->takeScreenshots()) {
                std::string why;
                if (!presentation) log::warn("screenshot {} skipped: a headless run draws nothing", file);
                else if (!presentation->screenshot(file, why)) log::error("screenshot {} failed: {}", file, why);
            }
        };
        const double step = 1.0 / 60.0;
        auto startClock = std::chrono::steady_clock::now();
        auto last = startClock;
        AppLifecycle& life = world.service<AppLifecycle>();
        for (long pass = 1; !quit; ++pass) {
            double realtime, dt;
            if (presentation) {
                auto now = std::chrono::steady_clock::now();
                dt = std::chrono::duration<double>(now - last).count();
                last = now;
                realtime = std::chrono::duration<double>(now - startClock).count();
                if (dt <= 0) dt = 1e-4;
            } else {
                // Headless: a fixed 60 Hz clock, computed from the pass number so it never drifts.
                dt = step;
                realtime = static_cast<double>(pass) * step;
            }
            if (life.suspended()) {
                // Hidden in the background: no frame runs, only the way back is waited for.
                world.time().realtime = realtime;
                hooks.input(world);
            } else {
                runFrame(world, dt, realtime, &hooks);
                // A scene that fails to load during play: the player gets a message and a way
                // back; a headless run (or one that cannot show the message) ends with the reason.
                if (auto failed = scenes.takeFailure()) {
                    const std::string why = "scene '" + failed->scene + "' failed to load: " + failed->error;
                    if (!presentation || !scenes.showFailure(*failed)) {
                        startupError(why);
                        status = 2;
                        break;
                    }
                    log::error("{}", why);
                }
            }
            if (os::quitRequested()) quit = true;
            if (presentation && presentation->closeRequested()) quit = true;
            if (opt.seconds && world.time().realtime + 1e-9 >= *opt.seconds) quit = true;
        }

        if (!opt.report.empty() && status == 0) {
            std::string text = buildReport(world).dump(2) + "\n";
            if (opt.report == "-") {
                std::fwrite(text.data(), 1, text.size(), stdout);
            } else if (!writeOutputFile(opt.report,
                                        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &error)) {
                std::fprintf(stderr, "zelvaro: cannot write the report %s: %s\n", opt.report.c_str(), error.c_str());
                status = 2;
            }
        }
    }
    presentation.reset();
    Prefs::instance().close();
    log::closeFile();
    return status;
}

}  // namespace zel

#include "platform/app/app.h"

#include "platform/app/frame.h"
#include "platform/app/frame_loop.h"
#include "platform/app/lifecycle.h"
#include "platform/app/report.h"
#include "platform/core/assets.h"
#include "platform/core/screen.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/net/ping.h"
#include "platform/os/native.h"
#include "platform/os/os.h"
#include "platform/scene/config.h"
#include "platform/scene/scene_error.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/atomic_file.h"
#include "platform/store/data_dir.h"
#include "platform/store/data_lock.h"
#include "platform/store/output_file.h"
#include "platform/store/prefs.h"
#include "platform/time/frame_clock.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <utility>

namespace zel {

namespace {

// A static inside a function is built on first use, so a hook may be registered from another
// file's static initialiser, whatever order those run in.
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

// Empty until setPresentationFactory is called; App::main then runs headless, as it does with
// --headless.
PresentationFactory& factoryRef() {
    static PresentationFactory f;
    return f;
}

// One line whatever the text holds: a name read from a file or an argument may carry a newline.
std::string oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: as a signed char, bytes from 0x80 up would be negative, fall
    // below 0x20 and be escaped. As it is, UTF-8 text passes through and a newline becomes the
    // four characters \x0a.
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

// A folder of the run's own under the system's temporary folder, removed with everything in it.
struct ScratchDir {
    std::filesystem::path path;
    bool make(std::string* error) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelvaro-replay-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            if (error) *error = std::strerror(errno);
            return false;
        }
        path = tmpl;
        return true;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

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

// The running game: the world, its devices and the frame hooks, from the first scene to the
// report. It lives on the heap so that a browser page can run its frames from the page's
// animation callbacks after main has returned.
class Session {
public:
    Session(const Options& opt, std::unique_ptr<DataFolderLock> dataLock, std::unique_ptr<Presentation> presentation,
            std::optional<ScenarioPlayer> scenario)
        : opt_(opt), dataLock_(std::move(dataLock)), presentation_(std::move(presentation)), scenario_(std::move(scenario)),
          world_(std::make_unique<World>()) {
        scope_.emplace(*world_);
    }

    // Loads the first scene; non-zero is the exit status of a failed start.
    int start() {
        // Headless frames run far faster than the wall clock: a real echo would answer at a
        // different frame every run. The stand-in answers on the run's own clock instead.
        if (!presentation_) setStandInNetwork(StandInNetwork{[this] { return world_->time().realtime; }, 0.05});
        auto& scenes = world_->service<SceneManager>();
        scenes.setFailuresTaken(true);
        try {
            scenes.loadBuildTable();
            startSceneRef().clear();
            windowedRef() = presentation_ != nullptr;
            for (auto& h : hooks()) h(opt_);
            std::string first = !startSceneRef().empty() ? startSceneRef()
                                : opt_.scene.empty()      ? scenes.table().front()
                                                          : opt_.scene;
            scenes.loadNow(first);
        } catch (const std::exception& e) {  // SceneError, or anything else a first load can raise
            close();
            return startupError(e.what());
        }
        hooks_.input = [this](World& w) {
            if (presentation_) presentation_->pollInput(w);
            if (scenario_ && !scenario_->apply(w, w.time().realtime)) quit_ = true;
        };
        hooks_.render = [this](World& w) {
            if (presentation_) presentation_->render(w);
            if (!scenario_) return;
            for (const std::string& file : scenario_->takeScreenshots()) {
                std::string why;
                if (!presentation_) log::warn("screenshot {} skipped: a headless run draws nothing", file);
                else if (!presentation_->screenshot(file, why)) log::error("screenshot {} failed: {}", file, why);
            }
        };
        frameClock_.start();
        return 0;
    }

    // One pass of the loop (a frame, or in the background only the input); false once the run
    // is over.
    bool pass() {
        if (quit_) return false;
        const bool suspended = world_->service<AppLifecycle>().suspended();
        TimeState& t = world_->time();
        double realtime, dt;
        int64_t micros = 0;
        if (presentation_) {
            micros = frameClock_.tick();
            dt = static_cast<double>(micros) / 1e6;
            realtime = frameClock_.sinceStart();
        } else if (!suspended && t.nextFrameMicros > 0) {
            // A frame of a recorded run, as long as it was.
            micros = std::exchange(t.nextFrameMicros, 0);
            givenMicros_ += micros;
            dt = static_cast<double>(micros) / 1e6;
            realtime = headlessSeconds();
        } else {
            // Headless: a fixed 60 Hz clock, computed from the pass number so it never drifts.
            ++headlessPasses_;
            dt = kHeadlessStep;
            realtime = headlessSeconds();
        }
        if (suspended) {
            // Hidden in the background: no frame runs, only the way back is waited for.
            world_->time().realtime = realtime;
            hooks_.input(*world_);
        } else {
            t.frameMicros = micros;
            runFrame(*world_, dt, realtime, &hooks_);
            // A scene that fails to load during play: the player gets a message and a way
            // back; a headless run (or one that cannot show the message) ends with the reason.
            auto& scenes = world_->service<SceneManager>();
            if (auto failed = scenes.takeFailure()) {
                const std::string why = "scene '" + failed->scene + "' failed to load: " + failed->error;
                if (!presentation_ || !scenes.showFailure(*failed)) {
                    startupError(why);
                    status_ = 2;
                    quit_ = true;
                    return false;
                }
                log::error("{}", why);
            }
        }
        if (os::quitRequested()) quit_ = true;
        if (presentation_ && presentation_->closeRequested()) quit_ = true;
        if (opt_.seconds && world_->time().realtime + 1e-9 >= *opt_.seconds) quit_ = true;
        return !quit_;
    }

    // Writes the report and lets the devices go; returns the exit status.
    int finish() {
        int status = status_;
        if (!opt_.report.empty() && status == 0) {
            std::string error;
            std::string text = buildReport(*world_).dump(2) + "\n";
            if (opt_.report == "-") {
                std::fwrite(text.data(), 1, text.size(), stdout);
            } else if (!writeOutputFile(opt_.report,
                                        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &error)) {
                std::fprintf(stderr, "zelvaro: cannot write the report %s: %s\n", opt_.report.c_str(), error.c_str());
                status = 2;
            }
        }
        close();
        log::closeFile();
        return status;
    }

private:
    static constexpr double kHeadlessStep = 1.0 / 60.0;
    double headlessSeconds() const { return static_cast<double>(headlessPasses_) * kHeadlessStep + static_cast<double>(givenMicros_) / 1e6; }

    // The world goes before its devices, and the settings store last (components may write to
    // it as they are destroyed); then the data folder is free for another game.
    void close() {
        setStandInNetwork(std::nullopt);
        scope_.reset();
        world_.reset();
        presentation_.reset();
        Prefs::instance().close();
        dataLock_.reset();
    }

    Options opt_;
    std::unique_ptr<DataFolderLock> dataLock_;  // held for as long as the game runs
    std::unique_ptr<Presentation> presentation_;
    std::optional<ScenarioPlayer> scenario_;
    std::unique_ptr<World> world_;
    std::optional<World::Scope> scope_;
    FrameHooks hooks_;
    bool quit_ = false;
    int status_ = 0;
    long headlessPasses_ = 0;  // headless passes of 1/60 s
    int64_t givenMicros_ = 0;  // headless frames of a given length, added up
    FrameClock frameClock_;
};

int startAndRun(const std::vector<std::string>& args, const std::string& defaultAssets);

}  // namespace

void setPresentationFactory(PresentationFactory f) { factoryRef() = std::move(f); }
const PresentationFactory& presentationFactory() { return factoryRef(); }

void App::addStartupHook(StartupHook h) { hooks().push_back(std::move(h)); }
void App::setStartScene(const std::string& scene) { startSceneRef() = scene; }
bool App::windowed() { return windowedRef(); }

int App::main(const std::vector<std::string>& args, const std::string& defaultAssets) {
    const int status = startAndRun(args, defaultAssets);
    if (status != 0) endedBeforeFirstFrame(status);
    return status;
}

namespace {

int startAndRun(const std::vector<std::string>& args, const std::string& defaultAssets) {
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
    // A recorded run played back is not the player's: without --data-dir it plays in a folder of
    // its own, so that its level end pays no coins, counts no completion and keeps no best time.
    ScratchDir scratch;
    if (!opt.replay.empty() && opt.dataDir.empty() && !scratch.make(&error))
        return startupError("cannot make a folder to play the replay in: " + error);
    std::filesystem::path data = !scratch.path.empty() ? scratch.path
                                 : opt.dataDir.empty() ? defaultDataDir()
                                                       : std::filesystem::path(opt.dataDir);
    if (!ensureDir(data, &error)) return startupError("cannot use the data folder " + data.string() + ": " + error);
    // One game per data folder, held until the game ends; a second one writes nothing there.
    std::unique_ptr<DataFolderLock> dataLock = DataFolderLock::take(data, error);
    if (!dataLock) {
        if (!opt.headless) os::native::alert("Zelvaro", error);
        return startupError(error);
    }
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

    auto session = std::make_shared<Session>(opt, std::move(dataLock), std::move(presentation), std::move(scenario));
    if (int status = session->start(); status != 0) return status;
    return runFrameLoop([session] { return session->pass(); }, [session] { return session->finish(); });
}

}  // namespace

}  // namespace zel

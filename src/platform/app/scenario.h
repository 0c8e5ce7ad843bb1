#pragma once
// Scenarios: one action a line, "<seconds> <action> [args]", seconds of real time since start.
//   click <object name>          pointer press and release at the centre of that object's rectangle
//   pointer <down|up> <object>   one half of a click
//   key <name> <down|up>
//   back                         the back key (escape)
//   touch <finger> <x> <y> <began|moved|ended>
//   tilt <x> <y> <z>             accelerometer
//   screenshot <file.png>
//   background | foreground      the app goes to the background / comes back (app/lifecycle.h)
//   lowmemory                    the system's low-memory warning
//   quit
// Lines starting with '#' and blank lines are ignored.
#include "platform/math/math.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zel {

class World;

struct ScenarioAction {
    enum class Kind { Click, Pointer, Key, Back, Touch, Tilt, Screenshot, Quit, Background, Foreground, LowMemory };
    Kind kind;
    double at = 0;
    int line = 0;
    std::string target;  // object name, key name or file
    bool down = false;
    int finger = 0;
    Vector3 v{0.f};
    std::string phase;
};

struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A scenario file larger than this is refused before it is parsed.
inline constexpr std::size_t kMaxScenarioBytes = 4u << 20;

// Parses a scenario; throws ScenarioError "FILE:LINE: reason".
std::vector<ScenarioAction> parseScenario(const std::string& text, const std::string& fileLabel);

class ScenarioPlayer {
public:
    // What the player asks of the presentation layer (screenshots need a renderer).
    using ScreenshotFn = std::function<bool(const std::string& file, std::string& why)>;

    explicit ScenarioPlayer(std::vector<ScenarioAction> actions) : actions_(std::move(actions)) {}
    void setScreenshot(ScreenshotFn fn) { screenshot_ = std::move(fn); }
    // Applies every action due by `realtime`. Returns false once a quit action ran.
    bool apply(World& world, double realtime);
    bool finished() const { return next_ >= actions_.size(); }
    // Screenshots are taken after the frame is drawn: the due ones are queued here.
    std::vector<std::string> takeScreenshots();

private:
    void run(World& world, const ScenarioAction& a);
    std::vector<ScenarioAction> actions_;
    size_t next_ = 0;
    ScreenshotFn screenshot_;
    std::vector<std::string> shots_;
};

}  // namespace zel

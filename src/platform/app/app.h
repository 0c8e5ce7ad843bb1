#pragma once
// The application: command line, set-up of the data directory and settings store, the start
// scene, then the frame loop until a quit, and the report at exit.
#include "platform/app/options.h"
#include "platform/app/presentation.h"
#include "platform/app/scenario.h"
#include "platform/app/frame.h"
#include "platform/core/world.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zel {

class App {
public:
    // Game code runs these after the scene table is read and before the first scene loads
    // (e.g. to take --car).
    using StartupHook = std::function<void(const Options&)>;
    static void addStartupHook(StartupHook h);

    // For a startup hook: the scene the run starts in instead of --scene or the start scene.
    static void setStartScene(const std::string& scene);
    // Whether the run has a window (false headless, or when no window could be opened); known
    // when the startup hooks run.
    static bool windowed();

    // Runs the whole program; returns the exit status (0 normal quit, 2 bad argument/file/scene).
    static int main(const std::vector<std::string>& args, const std::string& defaultAssets);

};

}  // namespace zel

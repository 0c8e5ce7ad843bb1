// --replay FILE: reads the recorded run before the first scene loads and plays it in its own
// level with its own car — re-simulated headless, on its recorded poses in a window. A file that
// cannot be used is a one-line error (exit status 2).
#include "garage/Store_Manager.h"
#include "platform/app/app.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/atomic_file.h"
#include "replay/ReplayPlayer.h"

#include <algorithm>
#include <stdexcept>

namespace zel {
namespace {

// Garage indices of the line-up.
constexpr int kCars = 10;

void startReplay(const Options& o) {
    if (o.replay.empty()) return;
    std::string why;
    auto bytes = readWholeFile(o.replay, &why, replay::kMaxReplayBytes);
    if (!bytes) throw std::runtime_error("cannot read the replay " + o.replay + ": " + why);
    replay::Replay run;
    if (!replay::decode(*bytes, run, why)) throw std::runtime_error("replay " + o.replay + ": " + why);
    World& world = World::current();
    const auto& table = world.service<SceneManager>().table();
    if (std::find(table.begin(), table.end(), run.level) == table.end())
        throw std::runtime_error("replay " + o.replay + ": it records the level '" + run.level + "', which this game does not have");
    if (run.car < 0 || run.car >= kCars)
        throw std::runtime_error("replay " + o.replay + ": it records car " + std::to_string(run.car) + ", which the garage does not have");
    Store_Manager::current_vehicle_no = run.car;
    App::setStartScene(run.level);
    auto& player = world.service<ReplayPlayer>();
    player.play(std::move(run), o.replay, App::windowed() ? ReplayPlayer::Mode::FollowPoses : ReplayPlayer::Mode::Resimulate);
    player.quitWhenOver = !App::windowed() && o.script.empty() && !o.seconds;
}

[[maybe_unused]] const bool registered = (App::addStartupHook(startReplay), true);

}  // namespace
}  // namespace zel

/*
 * Gathers the state of a finished run into one JSON object. buildReport writes the runtime's own
 * keys first and then calls the registered providers in the order they were added, so a provider
 * that uses an existing key replaces that value.
 */
#include "platform/app/report.h"

#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/prefs.h"

#include <map>

namespace zel {

using nlohmann::json;

namespace {
// The list is created on first use because ZEL_REPORT_SECTION adds to it during static
// initialization, when a plain global here might not be constructed yet.
std::vector<std::pair<std::string, ReportSections::Provider>>& sections() {
    static std::vector<std::pair<std::string, ReportSections::Provider>> s;
    return s;
}
}  // namespace

void ReportSections::add(const std::string& key, Provider p) { sections().emplace_back(key, std::move(p)); }

void ReportSections::forEach(const std::function<void(const std::string&, const Provider&)>& fn) {
    for (auto& [k, p] : sections()) fn(k, p);
}

json buildReport(World& world) {
    json r = json::object();
    auto& scenes = world.service<SceneManager>();
    const TimeState& t = world.time();
    r["scene"] = scenes.activeSceneName();
    r["build_index"] = scenes.activeSceneIndex();
    r["frames"] = t.frameCount;
    r["time"] = t.time;
    r["unscaled_time"] = t.unscaledTime;
    r["time_scale"] = t.timeScale;

    // Name -> active in hierarchy; with several objects of one name, active if any is.
    json objects = json::object();
    for (GameObject* go : world.objects()) {
        if (go->name().empty() || !go->born()) continue;
        bool active = go->activeInHierarchy();
        auto it = objects.find(go->name());
        if (it == objects.end()) objects[go->name()] = active;
        else if (active) *it = true;
    }
    r["objects"] = std::move(objects);
    r["prefs"] = Prefs::instance().toJson();
    r["events"] = json::array();

    // The counts are copied before the providers run, so an error logged for a failing section
    // below is not included in them.
    auto counts = log::counts();
    r["log"] = {{"debug", counts[0]}, {"info", counts[1]}, {"warning", counts[2]}, {"error", counts[3]}};

    // A provider that returns nothing or throws a std::exception leaves its key as it was:
    // "events" then stays the empty array set above, and the remaining sections still run.
    ReportSections::forEach([&](const std::string& key, const ReportSections::Provider& p) {
        try {
            if (auto v = p(world)) r[key] = std::move(*v);
        } catch (const std::exception& e) {
            log::error("report section '{}' failed: {}", key, e.what());
        }
    });
    return r;
}

}  // namespace zel

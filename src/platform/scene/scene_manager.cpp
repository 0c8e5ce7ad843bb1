/*
 * Keeps the ordered table of loadable scenes and switches the world from one to another.
 * LoadScene() only notes a request; applyPending() later carries it out through loadNow(), so the
 * switch does not happen inside the caller. loadNow() builds the new scene while the old one still
 * stands, then removes the old one and wakes the new. A failure before that removal leaves the old
 * scene in place, whereas a LoadFailure during waking leaves no scene. applyPending() keeps the
 * failure until takeFailure() collects it. The table has to be loaded first, since names are
 * looked up in it.
 */
#include "platform/scene/scene_manager.h"

#include "platform/app/frame_timing.h"
#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/scene/builder.h"

namespace zel {

using nlohmann::json;

SceneManager::SceneManager(World& world) : world_(world) {}

SceneManager& SceneManager::get() { return World::current().service<SceneManager>(); }

namespace {

// A scene name is a file name under scenes/, never a way out of it (and the same for a table
// file under the assets folder).
bool isFileName(const std::string& name) {
    // Slashes inside the name are allowed, so "levels/one" can name a file in a subfolder. Any
    // ".." is refused, even within a longer word such as "a..b".
    return !name.empty() && name.front() != '/' && name.find("..") == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// The names an entry {"from": "<file under assets/>", "list": "<key>", "field": "<key>"} takes:
// the `field` of every object in the `list` of that file, in order.
std::vector<std::string> namesFrom(const json& entry, const std::string& where) {
    // Unknown keys are errors, so a misspelt one is named instead of being passed over.
    for (auto& [key, v] : entry.items()) {
        if (key != "from" && key != "list" && key != "field") throw SceneError(where + ": unknown key '" + key + "'");
    }
    for (const char* key : {"from", "list", "field"}) {
        if (!entry.contains(key) || !entry[key].is_string())
            throw SceneError(where + ": an entry that takes scenes from a table has \"from\", \"list\" and \"field\"");
    }
    const std::string from = entry["from"].get<std::string>();
    if (!isFileName(from)) throw SceneError(where + ": '" + from + "' is not a file of the assets folder");
    const std::filesystem::path file = assetsDir() / from;
    json table;
    try {
        table = readJsonFile(file);
    } catch (const SceneError& e) {
        // Wrapped so that the message names both the build table that asked and the file that
        // failed.
        throw SceneError(where + ": " + e.what());
    }
    const std::string list = entry["list"].get<std::string>(), field = entry["field"].get<std::string>();
    if (!table.is_object() || !table.contains(list) || !table[list].is_array())
        throw SceneError(where + ": " + file.string() + " has no list \"" + list + "\"");
    std::vector<std::string> names;
    // One bad row rejects the whole table. Skipping it would shift the build index of the scenes
    // after it.
    for (const json& row : table[list]) {
        if (!row.is_object() || !row.contains(field) || !row[field].is_string())
            throw SceneError(where + ": every entry of " + file.string() + "'s \"" + list + "\" needs a text \"" + field + "\"");
        names.push_back(row[field].get<std::string>());
    }
    return names;
}

}  // namespace

void SceneManager::loadBuildTable() {
    std::filesystem::path file = assetsDir() / "scenes" / "build.json";
    json j = readJsonFile(file);
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array() || j["scenes"].empty())
        throw SceneError(file.string() + ": \"scenes\" must be a non-empty list of scene names");
    std::vector<std::string> names;
    for (const json& n : j["scenes"]) {
        // A table's names are expanded in place and count towards the build index. A plain name, a
        // table of two and another plain name give the last one index 3.
        std::vector<std::string> entry;
        if (n.is_string()) entry.push_back(n.get<std::string>());
        else if (n.is_object()) entry = namesFrom(n, file.string() + ": scenes");
        else throw SceneError(file.string() + ": scenes: every entry must be a string or a table's scenes");
        for (const std::string& name : entry) {
            if (!isFileName(name)) throw SceneError(file.string() + ": scenes: '" + name + "' is not a scene name");
            names.push_back(name);
        }
    }
    // Tested again because the list can hold entries whose tables are empty.
    if (names.empty()) throw SceneError(file.string() + ": \"scenes\" must be a non-empty list of scene names");
    // Assigned last, so a fault anywhere above leaves the previous table as it was.
    table_ = std::move(names);
}

// Gives the first index if a name is listed twice, and -1 if it is absent.
int SceneManager::indexOf(const std::string& name) const {
    for (size_t i = 0; i < table_.size(); ++i) {
        if (table_[i] == name) return static_cast<int>(i);
    }
    return -1;
}

void SceneManager::LoadScene(const std::string& name) {
    if (indexOf(name) < 0) {
        log::error("Scene '{}' couldn't be loaded because it is not in the scene table", name);
        return;
    }
    // A later request replaces an earlier one that has not been applied. A refused name leaves the
    // earlier request standing.
    pending_ = name;
}

void SceneManager::LoadScene(int buildIndex) {
    // Negative indexes have to be turned away before the cast to size_t below, which would make
    // them huge.
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        log::error("Cannot load scene: invalid build index {}", buildIndex);
        return;
    }
    pending_ = table_[static_cast<size_t>(buildIndex)];
}

void SceneManager::loadNow(const std::string& name) {
    if (indexOf(name) < 0) throw SceneError("scene '" + name + "' is not in the scene table");
    frame_timing::sceneLoadBegins(name);
    std::filesystem::path file = assetsDir() / "scenes" / (name + ".json");
    // Reading and checking the file comes before any change to the world, so a malformed file
    // throws with the old scene untouched.
    json j = readJsonFile(file);
    if (!j.is_object() || !j.contains("objects"))
        throw SceneError(file.string() + ": a scene file is an object with an \"objects\" list");
    for (auto& [key, v] : j.items()) {
        if (key != "objects" && key != "settings") throw SceneError(file.string() + ": unknown key '" + key + "'");
    }

    // The new scene is built under the next id, and the old id is kept for the way back: from
    // scene 3 the build runs as 4, and a failed build returns to 3.
    int sceneId = world_.activeScene() + 1;
    int previousId = world_.activeScene();
    world_.setActiveScene(sceneId);
    SceneBuilder builder(world_, file.string());
    std::vector<GameObject*> roots;
    try {
        roots = builder.build(j["objects"]);
    } catch (...) {
        builder.discard();
        world_.setActiveScene(previousId);
        world_.endFrame();
        throw;
    }
    // The old scene goes first (its exit callbacks run now), then the new one wakes in file order.
    world_.destroySceneObjects();
    world_.endFrame();
    // Name, count and load time are set before the waking loop, so code run by an awake already
    // finds the new scene's values.
    active_ = name;
    ++loads_;
    world_.time().sceneLoadTime = world_.time().time;
    try {
        // While this scope lives, a LoadFailure thrown by an awake comes out of awaken() and ends
        // the load. It closes before the handler below starts cleaning up.
        World::LoadingScope loading(world_);
        for (GameObject* r : roots) {
            // An awake may have destroyed a root that comes later in the list.
            if (!r->isDestroyed()) world_.awaken(*r);
        }
    } catch (const LoadFailure& e) {
        // The old scene is gone already: what the new one made goes too, and nothing is left
        // playing half a scene.
        world_.destroySceneObjects();
        world_.endFrame();
        active_.clear();
        --loads_;
        throw LoadFailure(file.string() + ": " + e.what());
    }
    // Services hear of the scene only once its roots have been woken, and not at all if the load
    // failed.
    for (auto& [t, svc] : world_.services()) svc->onSceneLoaded();
}

void SceneManager::applyPending() {
    if (!pending_) return;
    // The request is copied and cleared before loading. A LoadScene() call made by an awake then
    // survives for the next applyPending(), and a scene that fails is not tried again by itself.
    std::string name = *pending_;
    pending_.reset();
    try {
        loadNow(name);
    } catch (const std::exception& e) {
        if (!failuresTaken_) log::error("Scene '{}' failed to load: {}", name, e.what());
        // Only the latest failure is kept; one not yet collected is overwritten.
        failure_ = Failure{name, e.what()};
    }
}

std::optional<SceneManager::Failure> SceneManager::takeFailure() {
    std::optional<Failure> f = std::move(failure_);
    // A moved-from optional still counts as holding a value, so without this reset the same
    // failure would be reported again.
    failure_.reset();
    return f;
}

}  // namespace zel

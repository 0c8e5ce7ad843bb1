/*
 * Turns the scene names in build.json into loaded scenes. Both LoadScene overloads only record a
 * name in pending_; applyPending later takes that name and hands it to loadNow, which builds the
 * new scene, removes the old one and wakes the new objects. loadBuildTable has to run first,
 * because every load is checked against table_ and an empty table refuses any name.
 */
#include "platform/scene/scene_manager.h"

#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/scene/builder.h"

namespace zel {

using nlohmann::json;

SceneManager::SceneManager(World& world) : world_(world) {}

SceneManager& SceneManager::get() { return World::current().service<SceneManager>(); }

void SceneManager::loadBuildTable() {
    std::filesystem::path file = assetsDir() / "scenes" / "build.json";
    json j = readJsonFile(file);
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array() || j["scenes"].empty())
        throw SceneError(file.string() + ": \"scenes\" must be a non-empty list of scene names");
    // Names are collected here and moved into table_ after the last one passes, so a bad entry
    // throws with the previous table intact.
    std::vector<std::string> names;
    for (const json& n : j["scenes"]) {
        if (!n.is_string()) throw SceneError(file.string() + ": scenes: every entry must be a string");
        const std::string& name = n.get_ref<const std::string&>();
        // A scene name is a file name under scenes/, never a way out of it.
        if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos ||
            name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
            throw SceneError(file.string() + ": scenes: '" + name + "' is not a scene name");
        names.push_back(name);
    }
    table_ = std::move(names);
}

// Linear scan; for a duplicated name the first index is returned.
int SceneManager::indexOf(const std::string& name) const {
    for (size_t i = 0; i < table_.size(); ++i) {
        if (table_[i] == name) return static_cast<int>(i);
    }
    return -1;
}

void SceneManager::LoadScene(const std::string& name) {
    // A refused request leaves pending_ alone, so an earlier valid request still goes ahead.
    if (indexOf(name) < 0) {
        log::error("Scene '{}' couldn't be loaded because it is not in the scene table", name);
        return;
    }
    pending_ = name;
}

void SceneManager::LoadScene(int buildIndex) {
    // With three scenes, 0 to 2 pass and 3 is refused.
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        log::error("Cannot load scene: invalid build index {}", buildIndex);
        return;
    }
    pending_ = table_[static_cast<size_t>(buildIndex)];
}

void SceneManager::loadNow(const std::string& name) {
    if (indexOf(name) < 0) throw SceneError("scene '" + name + "' is not in the scene table");
    std::filesystem::path file = assetsDir() / "scenes" / (name + ".json");
    json j = readJsonFile(file);
    if (!j.is_object() || !j.contains("objects"))
        throw SceneError(file.string() + ": a scene file is an object with an \"objects\" list");
    for (auto& [key, v] : j.items()) {
        if (key != "objects" && key != "settings") throw SceneError(file.string() + ": unknown key '" + key + "'");
    }

    int sceneId = world_.activeScene() + 1;
    int previousId = world_.activeScene();
    // The new objects are built before the old ones are touched, so a bad file can be undone by
    // discarding them and restoring the previous id.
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
    // Set before waking, so callbacks of the new objects already read the new name, count and load
    // time.
    active_ = name;
    ++loads_;
    world_.time().sceneLoadTime = world_.time().time;
    for (GameObject* r : roots) {
        // Callbacks of an earlier root may have destroyed this one.
        if (!r->isDestroyed()) world_.awaken(*r);
    }
    for (auto& [t, svc] : world_.services()) svc->onSceneLoaded();
}

void SceneManager::applyPending() {
    if (!pending_) return;
    std::string name = *pending_;
    // Cleared before the load, so a LoadScene made by a callback inside loadNow is kept for the
    // next call, and a failed scene is not retried.
    pending_.reset();
    try {
        loadNow(name);
    } catch (const std::exception& e) {
        log::error("Scene '{}' failed to load: {}", name, e.what());
    }
}

}  // namespace zel

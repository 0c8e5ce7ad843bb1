#pragma once
// The scene table (build index -> name, from assets/scenes/build.json) and scene loading. An
// entry of the table is a scene's name, or {"from": "levels.json", "list": "levels", "field":
// "scene"}: the names another asset file lists (here the `scene` of each entry of the `levels`
// list of assets/levels.json), in their order, at that place of the table. A load
// requested by name or index happens at the end of the frame: every object not marked to survive
// is destroyed, then the new scene's objects are created in file order with their callbacks.
#include "platform/core/world.h"

#include <optional>
#include <string>
#include <vector>

namespace zel {

class SceneManager : public WorldService {
public:
    explicit SceneManager(World& world);

    // Reads the scene table; throws SceneError.
    void loadBuildTable();
    int sceneCount() const { return static_cast<int>(table_.size()); }
    const std::vector<std::string>& table() const { return table_; }
    int indexOf(const std::string& name) const;  // -1 when absent

    // Requests a load at the end of this frame (the last request of a frame wins).
    void LoadScene(const std::string& name);
    void LoadScene(int buildIndex);
    bool loadPending() const { return pending_.has_value(); }

    // Loads at once; throws SceneError and leaves the current scene as it was on failure.
    void loadNow(const std::string& name);
    // Called by the frame loop at the end of the frame. A failing load is logged; the current
    // scene stays.
    void applyPending();

    const std::string& activeSceneName() const { return active_; }
    int activeSceneIndex() const { return indexOf(active_); }
    long loadsCompleted() const { return loads_; }

    // Static access for game code, on the current world.
    static SceneManager& get();

private:
    World& world_;
    std::vector<std::string> table_;
    std::optional<std::string> pending_;
    std::string active_;
    long loads_ = 0;
};

}  // namespace zel

#pragma once
// The scene table (build index -> name, from assets/scenes/build.json) and scene loading. An
// entry of the table is a scene's name, or {"from": "levels.json", "list": "levels", "field":
// "scene"}: the names another asset file lists (here the `scene` of each entry of the `levels`
// list of assets/levels.json), in their order, at that place of the table. A load
// requested by name or index happens at the end of the frame: every object not marked to survive
// is destroyed, then the new scene's objects are created in file order with their callbacks.
#include "platform/core/world.h"

#include <functional>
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
    // Called by the frame loop at the end of the frame. A failing load is kept for takeFailure
    // and logged, unless the app takes failures and reports them itself (the scene before it
    // stays, unless it was gone already: see loadNow).
    void applyPending();
    void setFailuresTaken(bool taken) { failuresTaken_ = taken; }

    // A load asked for during play that failed: the scene and the one-line reason (naming the file).
    struct Failure {
        std::string scene, error;
    };
    std::optional<Failure> takeFailure();
    // What shows the player a failed load and a way back (the game sets one); false when it
    // cannot. The app calls it for a windowed run; a headless run ends instead (status 2).
    using FailureHandler = std::function<bool(World&, const Failure&)>;
    void setFailureHandler(FailureHandler h) { failureHandler_ = std::move(h); }
    bool showFailure(const Failure& f) { return failureHandler_ && failureHandler_(world_, f); }

    const std::string& activeSceneName() const { return active_; }
    int activeSceneIndex() const { return indexOf(active_); }
    long loadsCompleted() const { return loads_; }

    // Static access for game code, on the current world.
    static SceneManager& get();

private:
    World& world_;
    std::vector<std::string> table_;
    std::optional<std::string> pending_;
    std::optional<Failure> failure_;
    FailureHandler failureHandler_;
    bool failuresTaken_ = false;
    std::string active_;
    long loads_ = 0;
};

}  // namespace zel

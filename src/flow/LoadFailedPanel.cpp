/*
 * Turns a failed scene load into a panel the player can act on. A start-up hook gives show to the
 * scene manager; show builds the panel from a template, notes which scene failed and sets the
 * target that Back later loads. The notes last for the whole process, so repeated failures narrow
 * the way out from the menu to the start scene to quitting.
 */
#include "flow/LoadFailedPanel.h"

#include "platform/app/app.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/os/os.h"
#include "platform/reflect/registry.h"
#include "platform/scene/scene_error.h"
#include "platform/scene/templates.h"

#include <set>

namespace zel {

namespace load_failed {

// The scenes that failed this run: a way back never leads into one of them again.
std::set<std::string>& failedScenes() {
    // Built on the first call, so it does not depend on the order in which static objects are
    // initialised.
    static std::set<std::string> s;
    return s;
}

[[maybe_unused]] const bool registered = (App::addStartupHook([](const Options&) {
                                              SceneManager::get().setFailureHandler(&LoadFailedPanel::show);
                                          }),
                                          true);

}  // namespace load_failed

using namespace load_failed;

std::string LoadFailedPanel::fileAtFault(const std::string& error) {
    const size_t end = error.rfind(".json");
    if (end == std::string::npos) return {};
    // In "bad file 'a/b.json'" the extension is at 13 and the quote at 9, so the path starts at 10
    // and runs for 13 + 5 - 10 = 8 characters: a/b.json.
    const size_t start = error.find_last_of(" '", end);
    std::filesystem::path file = error.substr(start == std::string::npos ? 0 : start + 1, end + 5 - (start == std::string::npos ? 0 : start + 1));
    std::error_code ec;
    // The error_code overload reports failure without throwing. A result that starts with ".."
    // lies outside the assets folder, and the bare file name is returned instead.
    const std::filesystem::path inside = std::filesystem::relative(file, assetsDir(), ec);
    if (!ec && !inside.empty() && inside.native().rfind("..", 0) != 0) return inside.generic_string();
    return file.filename().string();
}

bool LoadFailedPanel::show(World& world, const SceneManager::Failure& failure) {
    World::Scope scope(world);
    GameObject* tpl = nullptr;
    try {
        tpl = &world.service<TemplateLibrary>().require("ui/LoadFailedPanel");
    } catch (const SceneError& e) {
        log::error("the load failure panel cannot be shown: {}", e.what());
        return false;
    }
    GameObject& go = Instantiate(*tpl);
    auto* panel = go.GetComponent<LoadFailedPanel>();
    // Checked before anything is recorded; the unusable instance is destroyed so that returning
    // false leaves no half-built panel behind.
    if (!panel || !panel->message || !panel->backLabel) {
        log::error("the load failure panel lacks its message or button");
        world.destroy(go);
        return false;
    }
    SceneManager& scenes = world.service<SceneManager>();
    // Recorded before the choice, so the scene that just failed is never offered. If the menu
    // fails the start scene is offered; if that fails too, only Quit is left.
    failedScenes().insert(failure.scene);
    const std::string menu = "Menu", start = scenes.table().front();
    if (!failedScenes().count(menu) && scenes.indexOf(menu) >= 0) {
        panel->target = menu;
        panel->backLabel->setText("Back to the menu");
    } else if (!failedScenes().count(start)) {
        panel->target = start;
        panel->backLabel->setText("Back to the start");
    } else {
        panel->target.clear();
        panel->backLabel->setText("Quit");
    }
    const std::string file = fileAtFault(failure.error);
    panel->message->setText(failure.scene + " could not be loaded" +
                            (file.empty() ? std::string(".") : ": " + file + " is damaged or missing."));
    return true;
}

void LoadFailedPanel::Back() {
    if (target.empty()) os::Quit();
    else SceneManager::get().LoadScene(target);
}

ZEL_COMPONENT(LoadFailedPanel, "LoadFailedPanel") {
    t.field("message", &LoadFailedPanel::message);
    t.field("backLabel", &LoadFailedPanel::backLabel);
    t.field("target", &LoadFailedPanel::target);
    t.method("Back", &LoadFailedPanel::Back);
}

}  // namespace zel

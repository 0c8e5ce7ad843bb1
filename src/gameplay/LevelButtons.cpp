/*
 * Presses HUD buttons on a driver's behalf, falling back to the controller's own method when the
 * reposition button takes no press.
 */
#include "gameplay/LevelButtons.h"

#include "gameplay/Game_Manager.h"
#include "platform/core/world.h"
#include "platform/reflect/registry.h"
#include "platform/ui/button.h"
#include "vehicle/TorqDrivetrain.h"

namespace zel::level_buttons {

bool press(GameObject* go) {
    if (!go || go->isDestroyed() || !go->activeInHierarchy()) return false;
    auto* b = go->GetComponent<ui::Button>();
    return b && b->press();
}

bool answerRespawn(Game_Manager& gm, float dt, float wait, float& looked, int& respawns) {
    looked += dt;
    if (looked < wait) return false;
    // With a `wait` of 1 s, counting up from -3 leaves 4 s before another answer.
    looked = -3.f;
    // The video button is tried only when the respawn button takes no press.
    if (press(gm.respawn_Button.get()) || press(gm.watchVideo_Button.get())) ++respawns;
    return true;
}

void reposition(World& world, Game_Manager& gm) {
    if (!press(world.find("RepositionButton"))) callMethod(gm, "Reposition_Vehicle");
}

bool tipped(const Transform& car) {
    const Vector3 e = car.eulerAngles();
    return torq::tipped(e.z) || torq::tipped(e.x);
}

}  // namespace zel::level_buttons

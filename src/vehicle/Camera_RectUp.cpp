/*
 * Polls the level's state from an endless routine and sets the camera's blur to match. start()
 * finds the components on its own object and launches the routine by its registered name.
 */
#include "vehicle/Camera_RectUp.h"

#include "gameplay/Game_Manager.h"
#include "platform/reflect/registry.h"
#include "platform/render/camera.h"
#include "platform/render/render_components.h"

namespace zel {

void Camera_RectUp::start() {
    Cam = gameObject().GetComponent<Camera>();
    _motionBlur = gameObject().GetComponent<MotionBlur>();
    // Blur starts off and stays so until the first check, 0.2 s later.
    if (_motionBlur) _motionBlur->setEnabled(false);
    StartRoutine("FixedUpdated");
}

Routine Camera_RectUp::FixedUpdated() {
    // One short wait after the other for the life of the object.
    for (;;) {
        co_await wait::realtime(0.2);
        // Looked up on each pass, so a controller that appears later is picked up; without one the
        // blur keeps its last state.
        Game_Manager* gm = Game_Manager::instance.get();
        if (_motionBlur && gm) _motionBlur->setEnabled(gm->current_Status != Game_Manager::Game_Play);
    }
}

ZEL_COMPONENT(Camera_RectUp, "Camera_RectUp") {
    t.field("Cam", &Camera_RectUp::Cam);
    t.field("_motionBlur", &Camera_RectUp::_motionBlur);
    t.method("FixedUpdated", &Camera_RectUp::FixedUpdated);
}

}  // namespace zel

/*
 * Finds the camera's blur at start and switches it off, then leaves it to an endless routine that
 * polls the level's status.
 */
#include "vehicle/Camera_RectUp.h"

#include "platform/reflect/registry.h"
#include "platform/render/camera.h"
#include "platform/render/render_components.h"
#include "vehicle/CarLevel.h"

namespace zel {

void Camera_RectUp::start() {
    Cam = gameObject().GetComponent<Camera>();
    _motionBlur = gameObject().GetComponent<MotionBlur>();
    if (_motionBlur) _motionBlur->setEnabled(false);
    // Started by name, so this string has to match the method registered below.
    StartRoutine("FixedUpdated");
}

Routine Camera_RectUp::FixedUpdated() {
    // One short wait after the other for the life of the object.
    for (;;) {
        co_await wait::realtime(0.2);
        CarLevel* gm = CarLevel::current();
        // With no current level the blur keeps its last state until the next poll.
        if (_motionBlur && gm) _motionBlur->setEnabled(gm->current_Status != CarLevel::Game_Play);
    }
}

ZEL_COMPONENT(Camera_RectUp, "Camera_RectUp") {
    t.field("Cam", &Camera_RectUp::Cam);
    t.field("_motionBlur", &Camera_RectUp::_motionBlur);
    t.method("FixedUpdated", &Camera_RectUp::FixedUpdated);
}

}  // namespace zel

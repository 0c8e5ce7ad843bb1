/*
 * Glides a camera by translation alone until a chosen viewport point lies on the target. Each
 * frame measures the remaining gap afresh, so a new target simply redirects the glide.
 */
#include "garage/SmoothCamera2D.h"

#include "platform/reflect/registry.h"
#include "platform/render/camera.h"
#include "platform/time/time.h"

namespace zel {

ZEL_COMPONENT(SmoothCamera2D, "SmoothCamera2D") {
    t.field("dampTime", &SmoothCamera2D::dampTime);
    t.field("velocity", &SmoothCamera2D::velocity);
    t.field("target", &SmoothCamera2D::target);
    t.field("x", &SmoothCamera2D::x);
    t.field("y", &SmoothCamera2D::y);
    t.field("z", &SmoothCamera2D::z);
}

void SmoothCamera2D::start() {
    // Moves in world space from here on, from where it stands.
    transform().setParent(nullptr, true);
}

void SmoothCamera2D::update() {
    GameObject* t = target.get();
    Camera* cam = gameObject().GetComponent<Camera>();
    if (!t || !cam) return;
    const Vector3 point = cam->ViewportToWorldPoint(Vector3(x, y, z));
    const Vector3 here = transform().position();
    // Shifting the camera by the gap between target and view point closes that gap: a target 2
    // units to the right means a destination 2 units to the right.
    const Vector3 destination = here + (t->transform().position() - point);
    // SmoothDamp reads and updates velocity, so it must persist between frames for the motion to
    // stay smooth.
    transform().setPosition(vec::SmoothDamp(here, destination, velocity, dampTime, Time::deltaTime()));
}

}  // namespace zel

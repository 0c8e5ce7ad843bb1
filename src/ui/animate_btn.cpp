/*
 * A repeating timer flips the target scale while update() eases towards it; the two meet only in
 * isOut.
 */
#include "ui/animate_btn.h"

#include "platform/core/game_object.h"
#include "platform/math/math.h"
#include "platform/reflect/registry.h"
#include "platform/time/time.h"

namespace zel {

// The first flip comes after 1 s, later ones every 0.5 s, by the method's registered name.
void animate_btn::start() { InvokeRepeating("set_isOut", 1.f, 0.5f); }

void animate_btn::update() {
    const Vector3 target = isOut ? Vector3(1.1f, 1.1f, 1.f) : Vector3(1.f, 1.f, 1.f);
    transform().setLocalScale(vec::Lerp(transform().localScale(), target, 5.f * Time::deltaTime()));
}

void animate_btn::set_isOut() { isOut = !isOut; }

ZEL_COMPONENT(animate_btn, "animate_btn") {
    t.field("isOut", &animate_btn::isOut);
    t.method("set_isOut", &animate_btn::set_isOut);
}

}  // namespace zel

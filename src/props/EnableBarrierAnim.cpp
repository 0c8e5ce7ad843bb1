/*
 * start() picks the component to switch on and Enable_Anim(), also registered as a callable
 * method, enables it later; until start() has found one, the call does nothing.
 */
#include "props/EnableBarrierAnim.h"

#include "platform/anim/animation.h"
#include "platform/anim/animator.h"
#include "platform/reflect/registry.h"

namespace zel {

void EnableBarrierAnim::start() {
    if (!barrier_animator_obj) return;
    // Animation wins when the object has both; Animator is the fallback.
    if (auto* a = barrier_animator_obj->GetComponent<Animation>()) barrier_animator = a;
    else if (auto* s = barrier_animator_obj->GetComponent<Animator>()) barrier_animator = s;
}

void EnableBarrierAnim::Enable_Anim() {
    if (barrier_animator) barrier_animator->setEnabled(true);
}

ZEL_COMPONENT(EnableBarrierAnim, "EnableBarrierAnim") {
    t.field("barrier_animator_obj", &EnableBarrierAnim::barrier_animator_obj);
    t.method("Enable_Anim", &EnableBarrierAnim::Enable_Anim);
}

}  // namespace zel

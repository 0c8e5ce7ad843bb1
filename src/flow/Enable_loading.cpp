/*
 * Plays the start scene's splash as one routine, launched from start, that alternates waits with
 * switching the two objects. An unset reference skips its own step and the timing stays the same.
 */
#include "flow/Enable_loading.h"

#include "platform/anim/animation.h"
#include "platform/core/game_object.h"
#include "platform/reflect/registry.h"

namespace zel {

ZEL_COMPONENT(Enable_loading, "Enable_loading") {
    t.field("Splash", &Enable_loading::Splash);
    t.field("Loading", &Enable_loading::Loading);
    t.method("_Loading", &Enable_loading::_Loading);
}

void Enable_loading::start() { StartRoutine(_Loading()); }

void Enable_loading::setSplashAnimation(bool on) {
    if (!Splash) return;
    if (Animation* anim = Splash->GetComponent<Animation>()) anim->setEnabled(on);
}

// Real-time waits: the splash runs on while the game's time scale is 0.
Routine Enable_loading::_Loading() {
    // The waits add up: the splash appears at 1 s and goes at 1 + 9 = 10 s.
    co_await wait::realtime(1.0);
    if (Splash) Splash->SetActive(true);
    setSplashAnimation(true);
    co_await wait::realtime(9.0);
    setSplashAnimation(false);
    if (Splash) Splash->SetActive(false);
    if (Loading) Loading->SetActive(true);
}

}  // namespace zel

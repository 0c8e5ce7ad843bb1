/*
 * Answers each query from the TimeState of the world current at the moment of the call, so no
 * clock is cached here.
 */
#include "platform/time/time.h"

#include "platform/core/world.h"

namespace zel {

TimeState& Time::state() { return World::current().time(); }

float Time::deltaTime() {
    TimeState& t = state();
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float Time::unscaledDeltaTime() { return state().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return state().fixedDeltaTime; }
float Time::timeScale() { return state().timeScale; }
void Time::setTimeScale(float s) { state().timeScale = s < 0 ? 0 : s; }
// Switches clocks on the same flag as deltaTime(), so a step callback sees a matching time and
// delta.
float Time::time() {
    TimeState& t = state();
    return static_cast<float>(t.inFixedStep ? t.fixedTime : t.time);
}
float Time::unscaledTime() { return static_cast<float>(state().unscaledTime); }
float Time::realtimeSinceStartup() { return static_cast<float>(state().realtime); }
// Subtracts as doubles and narrows last, which keeps short spans precise late in a long run.
float Time::timeSinceLevelLoad() { return static_cast<float>(state().time - state().sceneLoadTime); }
long Time::frameCount() { return state().frameCount; }

}  // namespace zel

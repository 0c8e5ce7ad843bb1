// What a browser page tells the running game (the page's script, web/zelvaro-pre.js, calls these
// from its event handlers, between frames): the page went hidden or visible again, and the
// browser's back gesture, the device's tilt. Only the browser build has them.
#if defined(__EMSCRIPTEN__)

#include "platform/app/lifecycle.h"
#include "platform/core/world.h"
#include "platform/input/input.h"

#include <emscripten.h>

extern "C" {

// 1: the page went hidden (the app goes to the background: the level pauses, sound stops, the
// settings store commits); 0: it is visible again.
EMSCRIPTEN_KEEPALIVE void zel_web_lifecycle(int hidden) {
    zel::World* world = zel::World::currentOrNull();
    if (!world) return;
    // A hidden page shows nothing: the app is suspended until it is visible again.
    auto& life = world->service<zel::AppLifecycle>();
    life.setSurfaceHidden(hidden != 0);
    if (hidden) life.enterBackground();
    else life.enterForeground();
}

// The browser's back gesture is the phone's back key.
EMSCRIPTEN_KEEPALIVE void zel_web_back() {
    if (zel::World* world = zel::World::currentOrNull()) world->service<zel::InputSystem>().backPressed();
}

// The device's acceleration in g (gravity included), turned to the screen: tilt steering.
EMSCRIPTEN_KEEPALIVE void zel_web_tilt(float x, float y, float z) {
    if (zel::World* world = zel::World::currentOrNull())
        world->service<zel::InputSystem>().setAcceleration(zel::Vector3(x, y, z));
}

}  // extern "C"

#endif

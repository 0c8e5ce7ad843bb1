// Windowed runs hear the game through OpenAL; headless runs keep the null device.
#include "platform/app/app.h"
#include "platform/app/options.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/openal_device.h"
#include "platform/core/world.h"

namespace zel {
namespace {

[[maybe_unused]] const bool g_registered = [] {
    App::addStartupHook([](const Options& o) {
        if (o.headless) return;
        if (World* w = World::currentOrNull()) useOpenAlAudio(w->service<AudioSystem>());
    });
    return true;
}();

}  // namespace
}  // namespace zel

/*
 * Carries an app through its trips to the background and back and answers low-memory warnings.
 * Both trips go through one delivery, which visits the components first and the world's services
 * after them; the trip out then saves the settings. Caches live in a process-wide, mutex-guarded
 * registry rather than in the service, so they can be registered during static initialisation,
 * before a world exists. A low-memory warning runs the registered drop functions and then the
 * services' own hooks.
 */
#include "platform/app/lifecycle.h"

#include "platform/anim/clip.h"
#include "platform/app/report.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_system.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/store/prefs.h"

#include <chrono>
#include <map>
#include <mutex>

namespace zel {

namespace {

struct LifecycleCaches {
    std::mutex mutex;
    int next = 0;
    std::map<int, std::pair<std::string, AppLifecycle::CacheDrop>> entries;
};

// A function-local static is built on first use, so a registration made while another source
// file's statics are being initialised still finds a constructed map.
LifecycleCaches& lifecycleCaches() {
    static LifecycleCaches c;
    return c;
}

// The runtime's own: loaded clips are shared pointers, so holders keep theirs.
[[maybe_unused]] const bool g_runtimeCaches = [] {
    AppLifecycle::addCache("audio clips", [] {
        AudioClip::clearCache();
        return -1L;
    });
    AppLifecycle::addCache("animation clips", [] {
        AnimationClip::clearCache();
        return -1L;
    });
    return true;
}();

}  // namespace

int AppLifecycle::addCache(std::string name, CacheDrop drop) {
    LifecycleCaches& c = lifecycleCaches();
    std::lock_guard lock(c.mutex);
    // Handles start at 1, so 0 is never one, and the map keeps the caches in order of
    // registration.
    const int h = ++c.next;
    c.entries.emplace(h, std::make_pair(std::move(name), std::move(drop)));
    return h;
}

void AppLifecycle::removeCache(int handle) {
    LifecycleCaches& c = lifecycleCaches();
    std::lock_guard lock(c.mutex);
    c.entries.erase(handle);
}

void AppLifecycle::deliver(bool paused) {
    World::Scope scope(world_);
    // Gathered first: a callback may add objects or components, or destroy them (they stay
    // allocated, marked, until the end of the frame).
    std::vector<Ref<Component>> targets;
    for (GameObject* go : world_.objects()) {
        if (!go->born() || !go->activeInHierarchy()) continue;
        for (const auto& c : go->components()) targets.emplace_back(c.get());
    }
    for (const Ref<Component>& ref : targets) {
        Component* c = ref.get();
        // Checked again at delivery, because an earlier callback in this loop may have destroyed
        // or disabled this component.
        if (!c || c->isDestroyed() || !c->isActiveAndEnabled()) continue;
        World::guard(*c, "onApplicationPause", [&] { c->onApplicationPause(paused); });
    }
    // Size and element are read afresh at each step, so no iterator is held while a hook runs.
    for (size_t i = 0; i < world_.services().size(); ++i) world_.services()[i].second->onApplicationPause(paused);
}

void AppLifecycle::enterBackground() {
    if (background_) return;
    const auto start = std::chrono::steady_clock::now();
    // Set before delivery: callbacks already see inBackground() as true, and a nested call returns
    // at once.
    background_ = true;
    ++backgrounds_;
    deliver(true);
    // What the components wrote on the way out is committed too.
    Prefs::instance().Save();
    lastBackgroundMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    log::info("to the background: paused and committed in {:.2f} ms", lastBackgroundMs_);
}

void AppLifecycle::enterForeground() {
    if (!background_) return;
    background_ = false;
    ++foregrounds_;
    log::info("back in the foreground");
    deliver(false);
}

void AppLifecycle::lowMemory() {
    ++lowMemory_;
    std::vector<std::pair<std::string, CacheDrop>> list;
    {
        LifecycleCaches& c = lifecycleCaches();
        std::lock_guard lock(c.mutex);
        // Copied under the lock and run after it is released: a drop function that calls addCache
        // or removeCache would otherwise lock the same non-recursive mutex twice.
        for (auto& [h, e] : c.entries) list.push_back(e);
    }
    std::string dropped;
    for (auto& [name, drop] : list) {
        const long n = drop();
        if (!dropped.empty()) dropped += ", ";
        // A count of 12 from a cache named "textures" logs as "textures (12)"; a result of -1 logs
        // the name alone.
        dropped += n >= 0 ? name + " (" + std::to_string(n) + ")" : name;
    }
    for (size_t i = 0; i < world_.services().size(); ++i) world_.services()[i].second->onLowMemory();
    log::warn("low memory: dropped {}", dropped.empty() ? "nothing" : dropped);
}

ZEL_REPORT_SECTION("lifecycle") {
    const AppLifecycle* l = world.findService<AppLifecycle>();
    if (!l) return std::nullopt;
    AudioSystem* audio = world.findService<AudioSystem>();
    return nlohmann::json{{"background", l->inBackground()},
                          {"suspended", l->suspended()},
                          {"audio_device_paused", audio && audio->device().outputPaused()},
                          {"backgrounds", l->backgrounds()},
                          {"foregrounds", l->foregrounds()},
                          {"low_memory", l->lowMemoryWarnings()}};
}

}  // namespace zel

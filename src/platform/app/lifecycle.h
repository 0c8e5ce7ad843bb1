#pragma once
// The application's life as a phone runs it.
//
// Going to the background (the system's will-enter-background event; on the desktop a minimised
// or unfocused window): every active and enabled component gets onApplicationPause(true), inside
// the callback guard; then every world service its hook (the audio service pauses every voice,
// the services write their analytics rows); then the settings store commits. All of it happens
// before the handler returns: a phone may end a backgrounded app without another word.
// Coming back delivers onApplicationPause(false) the same way. Each is delivered once per change:
// a second background event while in the background does nothing.
//
// A low-memory warning drops the caches that can be rebuilt (clips, textures: whatever was
// registered below) and logs what went.
#include "platform/core/world.h"

#include <functional>
#include <string>

namespace zel {

class AppLifecycle : public WorldService {
public:
    explicit AppLifecycle(World& world) : world_(world) {}

    void enterBackground();
    void enterForeground();
    void lowMemory();

    bool inBackground() const { return background_; }
    int backgrounds() const { return backgrounds_; }
    int foregrounds() const { return foregrounds_; }
    int lowMemoryWarnings() const { return lowMemory_; }
    // Milliseconds the last trip to the background took, stores included.
    double lastBackgroundMs() const { return lastBackgroundMs_; }

    // A cache the low-memory warning may drop: `drop` empties it and returns how many entries
    // went (-1 when it cannot tell). Returns a handle for removeCache.
    using CacheDrop = std::function<long()>;
    static int addCache(std::string name, CacheDrop drop);
    static void removeCache(int handle);

private:
    void deliver(bool paused);

    World& world_;
    bool background_ = false;
    int backgrounds_ = 0, foregrounds_ = 0, lowMemory_ = 0;
    double lastBackgroundMs_ = 0;
};

}  // namespace zel

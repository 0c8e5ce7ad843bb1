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
// A background that hides the app's surface (a phone's, a minimised window; the scenario's
// background action) also suspends it: the app loop runs no frames until it is shown again, so
// nothing is drawn and no clock of the game moves (a menu's delayed calls as well as a level's),
// as a phone stops a hidden app. Only real time since start-up goes on. A window that merely
// lost the focus is in the background (paused, silent) but still runs and draws.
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
    // Whether any of the app is on screen; set by the window, and by the scenario with the
    // trips to the background and back.
    void setSurfaceHidden(bool hidden) { surfaceHidden_ = hidden; }
    bool surfaceHidden() const { return surfaceHidden_; }
    // In the background with nothing on screen: the app loop runs no frames.
    bool suspended() const { return background_ && surfaceHidden_; }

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
    bool surfaceHidden_ = false;
    int backgrounds_ = 0, foregrounds_ = 0, lowMemory_ = 0;
    double lastBackgroundMs_ = 0;
};

}  // namespace zel

#pragma once
// Which of the system's events move the app to the background and back. A phone sends SDL's
// app events; a desktop window is in the background while minimised or without the focus.
// Only a hidden surface (the phone's background, a minimised window) stops drawing.
union SDL_Event;

namespace zel {

struct LifecycleSignal {
    enum class Kind { None, Background, Foreground, LowMemory };
    Kind kind = Kind::None;
    bool hidesSurface = false;
    bool showsSurface = false;
};

LifecycleSignal lifecycleSignalOf(const SDL_Event& e);

}  // namespace zel

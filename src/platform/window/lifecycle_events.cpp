/*
 * Translates one SDL event into a lifecycle signal and keeps no state; an event of no interest
 * gives Kind::None with both flags false.
 */
#include "platform/window/lifecycle_events.h"

#include <SDL.h>

namespace zel {

LifecycleSignal lifecycleSignalOf(const SDL_Event& e) {
    using K = LifecycleSignal::Kind;
    switch (e.type) {
        case SDL_APP_WILLENTERBACKGROUND: return {K::Background, true, false};
        case SDL_APP_DIDENTERFOREGROUND: return {K::Foreground, false, true};
        case SDL_APP_LOWMEMORY: return {K::LowMemory, false, false};
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED: return {K::Background, true, false};
                // A window without the focus can still be seen, so neither surface flag is set,
                // unlike for a minimised one.
                case SDL_WINDOWEVENT_FOCUS_LOST: return {K::Background, false, false};
                case SDL_WINDOWEVENT_RESTORED: return {K::Foreground, false, true};
                case SDL_WINDOWEVENT_FOCUS_GAINED: return {K::Foreground, false, false};
                default: return {};
            }
        default: return {};
    }
}

}  // namespace zel

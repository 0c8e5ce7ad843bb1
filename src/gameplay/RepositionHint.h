#pragma once
// The hint on the HUD's reposition button: once the player has pressed on for `after` seconds
// without the car moving (the gas held, the car slower than 1 m/s, in play), the button pulses
// (a quick swell and back, `period` seconds a beat) until the car moves again or is put back,
// so that a player who is stuck sees what to do. It sits on the reposition button.
#include "platform/core/component.h"

namespace zel {

class RepositionHint : public Component {
public:
    float after = 3.f;     // seconds of pressing on without moving
    float period = 0.6f;   // seconds a beat
    float swell = 0.18f;   // how much larger the button grows at the top of a beat

    void update() override;

    bool pulsing() const { return stuck_ >= after; }
    // Seconds it has been pulsing (0 when it is not).
    float pulsingFor() const { return pulsing() ? stuck_ - after : 0.f; }

private:
    float stuck_ = 0;
    float beat_ = 0;
};

}  // namespace zel

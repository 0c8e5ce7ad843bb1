#pragma once
// An on-screen pedal or arrow: a pointer held on it ramps `input` up to 1 at `sensitivity` per
// second, and releasing it ramps it back down as fast. TorqLumeController is the same ramp for
// the other kind of on-screen controls.
#include "platform/core/component.h"
#include "platform/ui/pointer_events.h"

namespace zel {

class TorqButtonRamp : public Component, public ui::PointerDownHandler, public ui::PointerUpHandler {
public:
    float input = 0;
    float sensitivity = 3;
    bool pressing = false;

    void onEnable() override { clear(); }
    void onDisable() override { clear(); }
    void update() override;
    void onPointerDown(const ui::PointerEvent&) override { pressing = true; }
    void onPointerUp(const ui::PointerEvent&) override { pressing = false; }

private:
    void clear() {
        input = 0;
        pressing = false;
    }
};

class TorqUIController : public TorqButtonRamp {};
class TorqLumeController : public TorqButtonRamp {};

}  // namespace zel

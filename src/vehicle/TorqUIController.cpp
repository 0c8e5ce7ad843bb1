/*
 * Moves each button's value by an amount scaled to frame time, so a full press at sensitivity 3
 * takes a third of a second at any steady frame rate.
 */
#include "vehicle/TorqUIController.h"

#include "platform/reflect/registry.h"
#include "platform/time/time.h"

namespace zel {

void TorqButtonRamp::update() {
    // A 20 ms frame at sensitivity 3 moves the value by 0.06.
    float d = sensitivity * Time::deltaTime();
    input = mathf::Clamp01(mathf::MoveTowards(input, pressing ? 1.f : 0.f, d));
}

ZEL_COMPONENT(TorqUIController, "TorqUIController") {
    t.field("input", &TorqUIController::input);
    t.field("sensitivity", &TorqUIController::sensitivity);
    t.field("pressing", &TorqUIController::pressing);
}

ZEL_COMPONENT(TorqLumeController, "TorqLumeController") {
    t.field("input", &TorqLumeController::input);
    t.field("sensitivity", &TorqLumeController::sensitivity);
    t.field("pressing", &TorqLumeController::pressing);
}

}  // namespace zel

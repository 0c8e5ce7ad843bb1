/*
 * Registers the component's six button references by name for reflection; it adds no behaviour of
 * its own, so the references are only held for other code to fetch.
 */
#include "vehicle/TorqMobileButtons.h"

#include "platform/reflect/registry.h"

namespace zel {

ZEL_COMPONENT(TorqMobileButtons, "TorqMobileButtons") {
    t.field("gasButton", &TorqMobileButtons::gasButton);
    t.field("brakeButton", &TorqMobileButtons::brakeButton);
    t.field("leftButton", &TorqMobileButtons::leftButton);
    t.field("rightButton", &TorqMobileButtons::rightButton);
    t.field("handbrakeButton", &TorqMobileButtons::handbrakeButton);
    t.field("boostButton", &TorqMobileButtons::boostButton);
}

}  // namespace zel

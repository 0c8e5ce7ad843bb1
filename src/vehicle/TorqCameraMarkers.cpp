/*
 * Registers the two marker cameras by name, without fields or methods.
 */
#include "vehicle/TorqCameraMarkers.h"

#include "platform/reflect/registry.h"

namespace zel {

ZEL_COMPONENT(TorqWheelCamera, "TorqWheelCamera") {}
ZEL_COMPONENT(TorqCockpitCamera, "TorqCockpitCamera") {}

}  // namespace zel

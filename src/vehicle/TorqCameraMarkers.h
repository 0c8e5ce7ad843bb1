#pragma once
// Markers on the cameras under a car (no members, no behaviour): the wheel-side camera and the
// cockpit camera of the car's camera list.
#include "platform/core/component.h"

namespace zel {

class TorqWheelCamera : public Component {};
class TorqCockpitCamera : public Component {};

}  // namespace zel

#pragma once
// Clips everything beneath its object to the object's rectangle: the drawing side shows only
// what lies inside it, and the pointer cannot reach the parts outside it (a scrolled list's
// items that moved out of the viewport). Masks nest: the clip is the intersection of all
// enabled masks above.
//
// Scene fields: none.
#include "platform/core/component.h"

namespace zel::ui {

class RectMask : public Component {};

}  // namespace zel::ui

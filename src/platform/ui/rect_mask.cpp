/*
 * Registers RectMask as a component with an empty body, adding no fields.
 */
#include "platform/ui/rect_mask.h"

#include "platform/reflect/registry.h"

namespace zel::ui {

ZEL_COMPONENT(RectMask, "RectMask") {}

}  // namespace zel::ui

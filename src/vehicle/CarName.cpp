/*
 * Registers CarName so that its title can be set from data.
 */
#include "vehicle/CarName.h"

#include "platform/reflect/registry.h"

namespace zel {

ZEL_COMPONENT(CarName, "CarName") { t.field("title", &CarName::title); }

}  // namespace zel

// Reads the header the build writes on every build (cmake/build-id.cmake), so that this file is
// the only one recompiled when the commit changes.
#include "platform/app/build_info.h"

#include "zel_build_id.h"

namespace zel::build_info {

const char* version() { return ZEL_VERSION; }
const char* build() { return ZEL_BUILD_ID; }

}  // namespace zel::build_info

// Games and logs the tests start keep their log files in the build tree, never in the state
// folder of the account running the tests (children inherit the variable).
#include <cstdlib>

namespace {

[[maybe_unused]] const bool stateHomeSet = (::setenv("XDG_STATE_HOME", ZEL_BUILD_DIR "/test-state", 1), true);

}  // namespace

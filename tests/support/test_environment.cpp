// Games and logs the tests start keep their log files in the build tree, never in the state
// folder of the account running the tests (children inherit the variable). Their data folder,
// where a game started without --data-dir keeps its progress, best times and replays, is one of
// this test process's own in the build tree too, removed at exit: the account's own is never
// written, and games started by tests running side by side never meet on one folder (each game
// holds its data folder's lock).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

[[maybe_unused]] const bool stateHomeSet = (::setenv("XDG_STATE_HOME", ZEL_BUILD_DIR "/test-state", 1), true);

const std::string& dataHome() {
    static const std::string path = std::string(ZEL_BUILD_DIR) + "/test-data/" + std::to_string(::getpid());
    return path;
}

[[maybe_unused]] const bool dataHomeSet = (::setenv("XDG_DATA_HOME", dataHome().c_str(), 1), std::atexit([] {
                                               std::error_code ec;
                                               std::filesystem::remove_all(dataHome(), ec);
                                           }),
                                           true);

}  // namespace

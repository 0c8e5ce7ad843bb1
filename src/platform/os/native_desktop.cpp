// The Linux desktop: xdg-open for URLs, no share sheet, SDL's screen-saver switch, the XDG data
// folder, the assets found from where the program lies; the back key is escape.
#if !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)

#include "platform/os/native.h"

#include "platform/log/log.h"
#include "platform/store/data_dir.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace zel::os::native {

const char* platformName() { return "desktop"; }

void beforeVideoStart() {}

// Runs xdg-open with the URL as its only argument, without a shell, and only in a desktop session;
// the child is reaped on a small thread.
void openUrl(const std::string& url) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(display && *display) && !(wayland && *wayland)) {
        log::info("no desktop session; not opening {}", url);
        return;
    }
    std::string program = "xdg-open";
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) {
        log::error("cannot run xdg-open: {}", std::strerror(rc));
        return;
    }
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread for reaping: wait here rather than leave a zombie (xdg-open returns quickly).
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

bool share(const std::string&) { return false; }

void keepScreenOn(bool on) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}

bool alert(const std::string& title, const std::string& text) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(display && *display) && !(wayland && *wayland)) return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

std::filesystem::path dataDir() { return xdgDataDir(); }

std::filesystem::path stateDir() { return xdgStateDir(); }

// An installed program lies in <prefix>/bin with its files in <prefix>/share/zelvaro; in a build
// tree the folder "assets" beside it leads to the sources' assets. The first that holds the scene
// table wins; with neither, the built-in path is used (a relative one is read from the working
// folder).
std::filesystem::path assetsDir(const std::filesystem::path& builtIn) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return builtIn;
    const fs::path bin = self.parent_path();
    for (const fs::path& candidate : {bin.parent_path() / "share" / "zelvaro", bin / "assets"}) {
        if (fs::is_regular_file(candidate / "scenes" / "build.json", ec)) return candidate;
    }
    return builtIn;
}

}  // namespace zel::os::native

#endif

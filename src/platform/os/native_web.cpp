// A browser page (the WebAssembly build), through the page's own APIs:
//   URL opener    window.open in a new tab, without a handle back to the game (noopener); only
//                 http and https (a browser has no app store to take market:// links)
//   share sheet   navigator.share where the browser has it
//   screen sleep  the screen wake lock where the browser has it
//   data folder   /data, kept in the browser's storage by the page's script (web/zelvaro.js);
//                 under node (the headless runs and the suites) the XDG folder, as on the desktop;
//                 the log file in memory (/tmp) in a page, the XDG state folder under node
//   back key      escape, and the browser's back gesture (the page turns it into a back press)
#if defined(__EMSCRIPTEN__)

#include "platform/os/native.h"

#include "platform/log/log.h"
#include "platform/store/data_dir.h"

#include <emscripten.h>

namespace zel::os::native {

namespace {

EM_JS(int, zel_web_in_page, (), { return typeof window !== 'undefined' && typeof document !== 'undefined'; });

EM_JS(int, zel_web_open_url, (const char* url), {
    var text = UTF8ToString(url);
    if (typeof window === 'undefined' || !/^https?:/i.test(text)) return 0;
    window.open(text, '_blank', 'noopener,noreferrer');
    return 1;
});

EM_JS(int, zel_web_share, (const char* text), {
    if (typeof navigator === 'undefined' || !navigator.share) return 0;
    navigator.share({text: UTF8ToString(text)}).catch(function() {});
    return 1;
});

EM_JS(void, zel_web_keep_screen_on, (int on), {
    if (typeof navigator === 'undefined' || !navigator.wakeLock) return;
    if (on && !Module.zelvaroWakeLock) {
        navigator.wakeLock.request('screen').then(function(lock) { Module.zelvaroWakeLock = lock; })
            .catch(function() {});
    } else if (!on && Module.zelvaroWakeLock) {
        Module.zelvaroWakeLock.release().catch(function() {});
        Module.zelvaroWakeLock = null;
    }
});

}  // namespace

const char* platformName() { return "web"; }

void beforeVideoStart() {}

void openUrl(const std::string& url) {
    if (!zel_web_open_url(url.c_str())) log::info("the browser cannot open {}", url);
}

bool share(const std::string& text) { return zel_web_share(text.c_str()) != 0; }

void keepScreenOn(bool on) { zel_web_keep_screen_on(on ? 1 : 0); }

// A page tells the player through its own script; the game's line goes to the console.
bool alert(const std::string&, const std::string&) { return false; }

std::filesystem::path dataDir() { return zel_web_in_page() ? std::filesystem::path("/data") : xdgDataDir(); }

// In a page the log file stays in memory (the page's console shows the log): kept in the
// browser's storage it would be stored again after every frame that logs.
std::filesystem::path stateDir() { return zel_web_in_page() ? std::filesystem::path("/tmp") : xdgStateDir(); }

std::filesystem::path assetsDir(const std::filesystem::path& builtIn) { return builtIn; }

}  // namespace zel::os::native

#endif

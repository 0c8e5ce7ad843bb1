/*
 * Carries out the game's requests to the system: opening links, sharing text, quitting and keeping
 * the screen on. Links are checked first, and accepted links and shared texts are recorded under
 * one mutex before being passed on. Quitting only raises a flag, which stays up until it is
 * cleared.
 */
#include "platform/os/os.h"

#include "platform/core/screen.h"
#include "platform/log/log.h"
#include "platform/os/native.h"

#include <atomic>
#include <mutex>
#include <string_view>

namespace zel::os {
namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<Opener> opener;  // null: the system's (native::openUrl)
    std::vector<std::string> opened;
    std::vector<std::string> shared;
};

// Built on first use, so it is ready even for calls made during static initialisation.
State& state() {
    static State s;
    return s;
}

std::atomic<bool> g_quit{false};

// For logging outside text: control bytes become \xNN so a line stays one line.
std::string printable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Unsigned, so bytes from 0x80 up don't turn negative and test as control codes; UTF-8 text
    // passes unchanged. A newline becomes \x0a.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Why the URL may not be opened, or empty when it may.
std::string refusal(std::string_view url) {
    if (url.empty()) return "empty";
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return "contains spaces or control characters";
        if (c >= 0x80) return "contains characters outside ASCII (must be percent-encoded)";
    }
    size_t colon = url.find(':');
    if (colon == std::string_view::npos) return "no scheme";
    std::string scheme;
    for (char c : url.substr(0, colon)) scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme != "https" && scheme != "market") return "scheme '" + scheme + "' is not allowed";
    std::string_view rest = url.substr(colon + 1);
    if (rest.size() < 3 || rest.substr(0, 2) != "//") return "not of the form " + scheme + "://...";
    return {};
}

}  // namespace

void OpenURL(const std::string& url) {
    const std::string shown = printable(url);
    log::info("Open URL: {}", shown);
    if (std::string why = refusal(url); !why.empty()) {
        log::warn("refused to open URL {}: {}", shown, why);
        return;
    }
    std::shared_ptr<Opener> opener;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        // Reached only by accepted URLs; refused ones are logged but not recorded.
        s.opened.push_back(url);
        opener = s.opener;
    }
    // Called after the lock is released, so an opener may call openedUrls() without deadlock; the
    // local shared_ptr keeps it alive if setOpener replaces it meanwhile.
    if (opener) opener->open(url);
    else native::openUrl(url);
}

void Share(const std::string& text) {
    log::info("Share: {}", printable(text));
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        s.shared.push_back(text);
    }
    // The result is ignored, so the record holds what was offered, even where there is no share
    // sheet.
    native::share(text);
}

void Quit() {
    log::info("quit requested");
    g_quit = true;
}
bool quitRequested() { return g_quit.load(); }
void clearQuit() { g_quit = false; }

void setScreenAwake(bool on) {
    // Logs changes only, though the setting is passed to the system on each call.
    if (Screen::neverSleep() != on) log::info("screen keep-awake {}", on ? "on" : "off");
    Screen::setNeverSleep(on);
    native::keepScreenOn(on);
}
bool screenAwake() { return Screen::neverSleep(); }

// Passing null goes back to the system's opener.
void setOpener(std::shared_ptr<Opener> opener) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.opener = std::move(opener);
}

std::vector<std::string> openedUrls() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Copied while the lock is held, so the caller's list doesn't change as more links are opened.
    return s.opened;
}

std::vector<std::string> sharedTexts() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.shared;
}

}  // namespace zel::os

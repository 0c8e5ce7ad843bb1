#pragma once
// What the game asks of the operating system: opening store / web pages, sharing, quitting,
// keeping the screen awake.
#include <memory>
#include <string>
#include <vector>

namespace zel::os {

// Hands the URL to the system opener, only for the https and market schemes (any letter case) and
// only for a plain ASCII URL of the form "<scheme>://<something>" with no spaces or control
// characters. Everything else is logged as refused. The system opener runs xdg-open directly,
// without a shell, and only when a desktop session is present (DISPLAY or WAYLAND_DISPLAY).
void OpenURL(const std::string& url);
// The desktop has no share sheet: the text is logged and kept (see sharedTexts).
void Share(const std::string& text);

void Quit();
bool quitRequested();
void clearQuit();

// The frame loop applies this to the window system; here it is only remembered.
void setScreenAwake(bool on);
bool screenAwake();

// Tests and headless runs replace the system opener.
struct Opener {
    virtual ~Opener() = default;
    virtual void open(const std::string& url) = 0;
};
void setOpener(std::shared_ptr<Opener> opener);  // nullptr restores the system one

// What was handed out this run (accepted URLs, shared texts), for reports and tests.
std::vector<std::string> openedUrls();
std::vector<std::string> sharedTexts();

}  // namespace zel::os

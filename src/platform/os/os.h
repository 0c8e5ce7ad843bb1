#pragma once
// What the game asks of the operating system: opening store / web pages, sharing, quitting,
// keeping the screen awake.
#include <memory>
#include <string>
#include <vector>

namespace zel::os {

// Hands the URL to the system opener (native.h), only for the https and market schemes (any
// letter case) and only for a plain ASCII URL of the form "<scheme>://<something>" with no spaces
// or control characters. Everything else is logged as refused.
void OpenURL(const std::string& url);
// Logs and keeps the text (see sharedTexts), then offers it through the system's share sheet
// where there is one (not on the desktop).
void Share(const std::string& text);

void Quit();
bool quitRequested();
void clearQuit();

// The screen-sleep switch (Screen::neverSleep), applied to the system at once when a window is
// up, and by the window every frame.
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

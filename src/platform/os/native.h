#pragma once
// What each operating system does for the game, every system call named in one place: one file
// per OS defines these (native_desktop.cpp for Linux desktops, native_android.cpp for phones,
// native_web.cpp for a browser page).
// Callers go through os.h (which checks URLs and keeps a record) or the window.
#include <filesystem>
#include <string>

namespace zel::os::native {

// "desktop", "android" or "web".
const char* platformName();

// Hints the OS layer needs before the video subsystem starts (how the back key arrives).
void beforeVideoStart();

// Hands a URL that os::OpenURL has accepted to the system's opener.
void openUrl(const std::string& url);

// Offers `text` through the system's share sheet; false when the system has none.
bool share(const std::string& text);

// Keeps the screen from dimming and locking while on (needs the video subsystem).
void keepScreenOn(bool on);

// Tells the player something before any window is up (a message box of the system's); false when
// it cannot (no desktop session).
bool alert(const std::string& title, const std::string& text);

// The app's own data folder; empty when none can be found.
std::filesystem::path dataDir();

// Where the log file goes; empty when none can be found.
std::filesystem::path stateDir();

// The folder the game reads its assets from when --assets names none; `builtIn` is the last
// resort. On the desktop they are found from where the program lies (an install prefix, or a build
// tree). On a phone the assets travel inside the package, where only the system's file API reads
// them: they are copied into the app's storage once per build.
std::filesystem::path assetsDir(const std::filesystem::path& builtIn);

}  // namespace zel::os::native

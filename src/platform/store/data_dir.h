#pragma once
// Where the game keeps its per-user files (settings, progress).
#include <filesystem>
#include <string>

namespace zel {

// The platform's data folder for the game (os/native.h): the app's internal storage on Android,
// xdgDataDir() on the desktop.
std::filesystem::path defaultDataDir();

// $XDG_DATA_HOME/zelvaro, else $HOME/.local/share/zelvaro (else the account's home from the user
// database). Relative values of those variables are ignored, as the desktop conventions say.
// Empty when no home can be found at all.
std::filesystem::path xdgDataDir();

// $XDG_STATE_HOME/zelvaro, else $HOME/.local/state/zelvaro, by the same rules: what the game
// keeps of its runs that is no player data (the log).
std::filesystem::path xdgStateDir();

// The platform's folder for the log: xdgStateDir() on the desktop, the app's storage on a phone.
std::filesystem::path defaultLogDir();

// Creates `dir` and its parents as needed. True when it exists as a directory afterwards.
bool ensureDir(const std::filesystem::path& dir, std::string* error = nullptr);

}  // namespace zel

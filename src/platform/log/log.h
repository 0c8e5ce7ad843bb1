#pragma once
// The engine's debug log: information, warning and error lines (plus debug), counted per level
// for the run report, written through spdlog to standard error and to a log file, and optionally
// captured in memory for tests.
#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zel::log {

enum class Level { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

// Write one line. Thread-safe.
void write(Level level, std::string_view message);

template <typename... Args>
void debug(fmt::format_string<Args...> f, Args&&... args) {
    write(Level::Debug, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void info(fmt::format_string<Args...> f, Args&&... args) {
    write(Level::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void warn(fmt::format_string<Args...> f, Args&&... args) {
    write(Level::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void error(fmt::format_string<Args...> f, Args&&... args) {
    write(Level::Error, fmt::format(f, std::forward<Args>(args)...));
}

// Lines below this level are neither printed nor counted.
void setLevel(Level level);
Level level();
// Parses "debug", "info", "warning"/"warn", "error", "off"; false when unknown.
bool parseLevel(std::string_view name, Level& out);
const char* levelName(Level level);

// Also write every printed-or-not line at or above the level to `file`, with the time, flushed
// line by line (its folder is made as needed). When the file would pass `maxBytes` it becomes
// the one old file (zelvaro.log -> zelvaro.1.log, replacing the one before) and a new one starts,
// so the log never holds more than twice `maxBytes`. False, with *error, when it cannot be opened.
constexpr size_t kLogFileBytes = 1 << 20;
bool openFile(const std::filesystem::path& file, size_t maxBytes = kLogFileBytes, std::string* error = nullptr);
void closeFile();
// A line for the file alone (what is already on standard error in another form), not counted.
void toFile(Level level, std::string_view message);
// The file being written, or empty.
std::filesystem::path filePath();

// Lines written so far, per level (reset with resetCounts).
std::array<long, 4> counts();
void resetCounts();

// Keep every line in memory (for tests), or stop doing so. Printing to stderr can be muted.
struct Line {
    Level level;
    std::string text;
};
void setCapture(bool on);
std::vector<Line> captured();
void clearCaptured();
void setPrint(bool on);

}  // namespace zel::log

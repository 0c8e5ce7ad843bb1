/*
 * Routes log lines to standard error, a rotating file and an in-memory list, all through one
 * shared state built on first use. A line passed to write() is filtered by level and counted, then
 * goes to each output that is switched on. The level, counts and print switch are atomics; the
 * file logger, its path and the captured lines are shared under one mutex.
 */
#include "platform/log/log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace zel::log {
namespace {

struct State {
    std::mutex mutex;
    std::atomic<int> minLevel{static_cast<int>(Level::Info)};
    std::array<std::atomic<long>, 4> counts{};
    bool capture = false;
    std::vector<Line> lines;
    std::atomic<bool> print{true};
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::logger> file;  // guarded by mutex
    std::filesystem::path filePath;

    State() {
        // Registers the name with spdlog, which throws on a second logger of that name, so State
        // must be built only once.
        logger = spdlog::stderr_color_mt("zelvaro");
        logger->set_pattern("[%l] %v");
        // spdlog's own default would drop debug lines; minLevel does the filtering instead.
        logger->set_level(spdlog::level::trace);
    }
};

State& state() {
    static State s;
    return s;
}

spdlog::level::level_enum toSpd(Level l) {
    switch (l) {
        case Level::Debug: return spdlog::level::debug;
        case Level::Info: return spdlog::level::info;
        case Level::Warning: return spdlog::level::warn;
        case Level::Error: return spdlog::level::err;
        case Level::Off: break;
    }
    return spdlog::level::off;
}

}  // namespace

// With the level at Warning (2), Info (1) returns here, uncounted and absent from file and
// capture. Off must return too: its value 4 would index past the four counts. Muting print skips
// standard error alone.
void write(Level level, std::string_view message) {
    State& s = state();
    if (level == Level::Off || static_cast<int>(level) < s.minLevel.load()) return;
    s.counts[static_cast<int>(level)].fetch_add(1);
    // The message is an argument, not the format, so braces in it are printed as they stand.
    if (s.print.load()) s.logger->log(toSpd(level), "{}", message);
    std::lock_guard lock(s.mutex);
    if (s.file) s.file->log(toSpd(level), "{}", message);
    if (s.capture) s.lines.push_back({level, std::string(message)});
}

// closeFile() takes the mutex itself, so it must run before the lock below. If opening then fails,
// the previous file is already closed and filePath() is empty.
bool openFile(const std::filesystem::path& file, size_t maxBytes, std::string* error) {
    closeFile();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    try {
        // One old file: spdlog keeps max_files of them besides the one being written.
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file.string(), std::max<size_t>(maxBytes, 1), 1);
        // Built directly, not registered with spdlog, so the same name can be used at each
        // reopening.
        auto logger = std::make_shared<spdlog::logger>("zelvaro-file", sink);
        logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::trace);
        std::lock_guard lock(state().mutex);
        state().file = std::move(logger);
        state().filePath = file;
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

// Ignores minLevel: a debug line reaches the file even when write() would drop it.
void toFile(Level level, std::string_view message) {
    std::lock_guard lock(state().mutex);
    if (state().file && level != Level::Off) state().file->log(toSpd(level), "{}", message);
}

void closeFile() {
    std::lock_guard lock(state().mutex);
    if (state().file) state().file->flush();
    state().file.reset();
    state().filePath.clear();
}

std::filesystem::path filePath() {
    std::lock_guard lock(state().mutex);
    return state().filePath;
}

void setLevel(Level level) { state().minLevel = static_cast<int>(level); }
Level level() { return static_cast<Level>(state().minLevel.load()); }

// Matching is case-sensitive, and out keeps its value when the name is unknown.
bool parseLevel(std::string_view name, Level& out) {
    if (name == "debug") out = Level::Debug;
    else if (name == "info") out = Level::Info;
    else if (name == "warning" || name == "warn") out = Level::Warning;
    else if (name == "error") out = Level::Error;
    else if (name == "off") out = Level::Off;
    else return false;
    return true;
}

const char* levelName(Level level) {
    switch (level) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Warning: return "warning";
        case Level::Error: return "error";
        case Level::Off: break;
    }
    return "off";
}

// Each count is loaded separately, so lines written meanwhile may show in some levels and not
// others.
std::array<long, 4> counts() {
    std::array<long, 4> out{};
    for (int i = 0; i < 4; ++i) out[i] = state().counts[i].load();
    return out;
}

void resetCounts() {
    for (auto& c : state().counts) c = 0;
}

// Turning capture off keeps the lines gathered so far until clearCaptured().
void setCapture(bool on) {
    std::lock_guard lock(state().mutex);
    state().capture = on;
}

// Returns a copy, which stays valid while other threads go on logging.
std::vector<Line> captured() {
    std::lock_guard lock(state().mutex);
    return state().lines;
}

void clearCaptured() {
    std::lock_guard lock(state().mutex);
    state().lines.clear();
}

void setPrint(bool on) { state().print = on; }

}  // namespace zel::log

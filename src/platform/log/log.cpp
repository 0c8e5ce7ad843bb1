/*
 * Filters log lines by level, counts them, prints them through spdlog and can keep copies in
 * memory. Each line passes through write(), which consults one shared State; the setters change
 * that state at run time. Level, counts and the print switch are atomics, while the mutex guards
 * the capture flag and the stored lines.
 */
#include "platform/log/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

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

    State() {
        // spdlog refuses a second logger of the same name, so State must be built only once;
        // state() ensures that. The logger lets every level through because write() does the
        // filtering.
        logger = spdlog::stderr_color_mt("zelvaro");
        logger->set_pattern("[%l] %v");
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

void write(Level level, std::string_view message) {
    State& s = state();
    // Off has to stop here: its value, 4, would index past the four counters.
    if (level == Level::Off || static_cast<int>(level) < s.minLevel.load()) return;
    s.counts[static_cast<int>(level)].fetch_add(1);
    // The message is passed as an argument, so braces in it are not read as placeholders.
    if (s.print.load()) s.logger->log(toSpd(level), "{}", message);
    std::lock_guard lock(s.mutex);
    if (s.capture) s.lines.push_back({level, std::string(message)});
}

void setLevel(Level level) { state().minLevel = static_cast<int>(level); }
Level level() { return static_cast<Level>(state().minLevel.load()); }

// Matches exact lower case only; an unknown name leaves out untouched.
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

std::array<long, 4> counts() {
    std::array<long, 4> out{};
    for (int i = 0; i < 4; ++i) out[i] = state().counts[i].load();
    return out;
}

void resetCounts() {
    for (auto& c : state().counts) c = 0;
}

// Turning capture off keeps the lines already stored.
void setCapture(bool on) {
    std::lock_guard lock(state().mutex);
    state().capture = on;
}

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

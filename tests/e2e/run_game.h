#pragma once
// Runs the game binary headless and reads its report: the way checks see the whole game.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace zel::test {

struct GameRun {
    int status = -1;
    std::string stderrText;
    nlohmann::json report;
};

// A single quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What one run may take before it counts as a fault instead of hanging the suite or the machine:
// a memory cap (address space; not under AddressSanitizer, whose shadow needs more) and a time-out.
struct RunLimits {
    long megabytes = 0;  // 0: none
    int seconds = 0;     // 0: none; a run killed at its time-out has status -1
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEL_TEST_UNDER_ASAN 1
#endif

inline std::string limitedCommand(const std::string& cmd, const RunLimits& limits) {
    std::string prefix;
#ifndef ZEL_TEST_UNDER_ASAN
    if (limits.megabytes > 0) prefix += "ulimit -v " + std::to_string(limits.megabytes * 1024) + " && ";
#endif
    if (limits.seconds > 0) prefix += "timeout -s KILL " + std::to_string(limits.seconds) + " ";
    return prefix + cmd;
}

// `args` are appended to: --headless --assets <assets> --report <tmp> --log-level warning, where
// <assets> is the source tree's assets folder unless another is given. A run whose args name no
// data folder gets one of its own (never the account's: runs side by side would share it, and a
// game refuses a folder another game holds), except a playback, which picks its own.
inline GameRun runGame(const std::string& args, const std::string& script = "",
                       const std::filesystem::path& assets = ZEL_SOURCE_ASSETS, const RunLimits& limits = {}) {
    static int n = 0;
    auto tmp = std::filesystem::temp_directory_path() / ("zelvaro-run-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(tmp);
    std::string cmd = limitedCommand(quoted(ZEL_BINARY), limits) + " --headless --assets " + quoted(assets.string()) + " --log-level warning --report " +
                      quoted((tmp / "report.json").string());
    if (!script.empty()) {
        std::ofstream(tmp / "run.scenario") << script;
        cmd += " --script " + quoted((tmp / "run.scenario").string());
    }
    if (args.find("--data-dir") == std::string::npos && args.find("--replay") == std::string::npos)
        cmd += " --data-dir " + quoted((tmp / "data").string());
    cmd += " " + args + " 2> " + quoted((tmp / "stderr.txt").string()) + " > /dev/null";
    GameRun run;
    int raw = std::system(cmd.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (run.status == 128 + SIGKILL || run.status == 124) run.status = -1;  // the time-out's kill
    std::stringstream err;
    err << std::ifstream(tmp / "stderr.txt").rdbuf();
    run.stderrText = err.str();
    if (std::filesystem::exists(tmp / "report.json")) run.report = nlohmann::json::parse(std::ifstream(tmp / "report.json"));
    std::filesystem::remove_all(tmp);
    return run;
}

// A windowed run on the offscreen driver, its data in `data` and its report beside that folder.
// Without a GL context on this machine the game runs headless: its report has no "drawing".
inline GameRun runWindowed(const std::filesystem::path& data, const std::string& args) {
    const auto report = data.parent_path() / "windowed.json";
    std::filesystem::remove(report);
    const std::string cmd = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" SDL_VIDEODRIVER=offscreen ") +
                            quoted(ZEL_BINARY) + " --assets " + quoted(ZEL_SOURCE_ASSETS) + " --data-dir " + quoted(data.string()) +
                            " --log-level warning " + args + " --report " + quoted(report.string()) + " > /dev/null 2>&1";
    GameRun run;
    const int raw = std::system(cmd.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (std::filesystem::exists(report)) run.report = nlohmann::json::parse(std::ifstream(report));
    return run;
}

}  // namespace zel::test

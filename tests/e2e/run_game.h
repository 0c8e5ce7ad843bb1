#pragma once
// Runs the game binary headless and reads its report: the way checks see the whole game.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zel::test {

struct GameRun {
    int status = -1;
    std::string stderrText;
    nlohmann::json report;
};

inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// `args` are appended to: --headless --assets <assets> --report <tmp> --log-level warning, where
// <assets> is the source tree's assets folder unless another is given.
inline GameRun runGame(const std::string& args, const std::string& script = "",
                       const std::filesystem::path& assets = ZEL_SOURCE_ASSETS) {
    static int n = 0;
    auto tmp = std::filesystem::temp_directory_path() / ("zelvaro-run-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(tmp);
    std::string cmd = quoted(ZEL_BINARY) + " --headless --assets " + quoted(assets.string()) + " --log-level warning --report " +
                      quoted((tmp / "report.json").string());
    if (!script.empty()) {
        std::ofstream(tmp / "run.scenario") << script;
        cmd += " --script " + quoted((tmp / "run.scenario").string());
    }
    cmd += " " + args + " 2> " + quoted((tmp / "stderr.txt").string()) + " > /dev/null";
    GameRun run;
    int raw = std::system(cmd.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::stringstream err;
    err << std::ifstream(tmp / "stderr.txt").rdbuf();
    run.stderrText = err.str();
    if (std::filesystem::exists(tmp / "report.json")) run.report = nlohmann::json::parse(std::ifstream(tmp / "report.json"));
    std::filesystem::remove_all(tmp);
    return run;
}

}  // namespace zel::test

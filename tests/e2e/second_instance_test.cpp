// One game per data folder, through the game binary: a second game on a folder in use says so in
// one line, status 2, and changes nothing there; once the first is gone (however it ended) the
// folder is free again.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

using zel::test::quoted;
using zel::test::runGame;

namespace {

namespace fs = std::filesystem;

// Every file under `dir` with its size and time of change.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> snapshot(const fs::path& dir) {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
    return out;
}

std::string contentOf(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A game on `data` that runs until it is killed; returns once it holds the folder (or -1).
pid_t startHolder(const fs::path& data) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(ZEL_BINARY, ZEL_BINARY, "--headless", "--assets", ZEL_SOURCE_ASSETS, "--data-dir", data.c_str(),
                "--log-level", "off", "--seconds", "100000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (contentOf(data / ".lock") == std::to_string(pid) + "\n" && fs::exists(data / "prefs.sqlite")) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

TEST(SecondInstance, ASecondGameOnAFolderInUseIsRefusedAndWritesNothingThere) {
    zel::test::TempDir data;
    const pid_t first = startHolder(data.path);
    ASSERT_GT(first, 0) << "the first game never held its folder";
    ::kill(first, SIGSTOP);  // still holding the folder, and changing nothing in it meanwhile
    const auto before = snapshot(data.path);

    auto second = runGame("--data-dir " + quoted(data.path.string()) + " --seconds 2", "", ZEL_SOURCE_ASSETS, {1024, 60});
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.stderrText, "zelvaro: another game (process " + std::to_string(first) + ") is running on the data folder " +
                                     data.path.string() + "\n");
    EXPECT_TRUE(second.report.is_null());
    EXPECT_EQ(snapshot(data.path), before) << "the second game wrote into the folder";

    // Killed outright, the first lets the folder go: the next game starts on it.
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    auto third = runGame("--data-dir " + quoted(data.path.string()) + " --seconds 2", "", ZEL_SOURCE_ASSETS, {1024, 60});
    EXPECT_EQ(third.status, 0) << third.stderrText;
    EXPECT_EQ(third.report["scene"], "Start");
}

TEST(SecondInstance, AFolderWhoseLockCannotBeTakenIsAnErrorAtStart) {
    const struct {
        const char* name;
        std::function<void(const fs::path& data)> make;
        const char* why;
    } cases[] = {
        {"the lock is a folder", [](const fs::path& d) { fs::create_directory(d / ".lock"); }, "Is a directory"},
        {"the lock is a link elsewhere",
         [](const fs::path& d) {
             std::ofstream(d / "elsewhere") << "x";
             fs::create_symlink(d / "elsewhere", d / ".lock");
         },
         "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zel::test::TempDir data;
        c.make(data.path);
        auto run = runGame("--data-dir " + quoted(data.path.string()) + " --seconds 1", "", ZEL_SOURCE_ASSETS, {1024, 60});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.stderrText.rfind("zelvaro: cannot lock the data folder " + data.path.string() + ": ", 0), 0u) << run.stderrText;
        EXPECT_NE(run.stderrText.find(c.why), std::string::npos) << run.stderrText;
        EXPECT_FALSE(fs::exists(data / "prefs.sqlite"));
    }
}

}  // namespace

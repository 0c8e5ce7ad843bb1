// Where the game keeps its log file, end to end: the XDG state folder or the home's fallback,
// with what it logged there, start-up errors included.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using zel::test::quoted;

namespace {

// Each test starts the game binary through the shell with its own environment, sends stderr to a
// file in a temporary folder, and compares that file or the log with the expected text. The folder
// given as XDG_STATE_HOME or HOME decides where the log lands, so nothing touches the user's own.
// A file that cannot be opened reads as empty text here, so a missing log shows up as a failed
// search.
std::string slurp(const fs::path& p) {
    std::stringstream s;
    s << std::ifstream(p).rdbuf();
    return s.str();
}

TEST(LogFileRun, TheLogGoesToTheStateFolderAndNamesTheMissingSaveFile) {
    struct Case {
        const char* name;
        std::string env;   // "@" stands for the test's folder
        std::string file;  // where the log must be, under the test's folder
    };
    const Case cases[] = {
        {"XDG_STATE_HOME", "XDG_STATE_HOME=@/state HOME=@/home", "state/zelvaro/zelvaro.log"},
        {"a relative XDG_STATE_HOME is ignored", "XDG_STATE_HOME=relative HOME=@/home", "home/.local/state/zelvaro/zelvaro.log"},
        {"no XDG_STATE_HOME", "-u XDG_STATE_HOME HOME=@/home", "home/.local/state/zelvaro/zelvaro.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zel::test::TempDir dir;
        std::string env = c.env;
        // Replaces one "@" per pass until none is left, so the first row gets two replacements;
        // the folder's path must hold no "@" itself or the loop would not end.
        for (size_t at; (at = env.find('@')) != std::string::npos;) env.replace(at, 1, dir.path.string());
        const fs::path data = dir / "data";
        // The env text stays unquoted so that the shell splits it into separate arguments,
        // including the -u option that removes a variable. Changing folder first keeps err.txt,
        // and anything placed by a relative path, inside the temporary folder.
        const std::string cmd = "cd " + quoted(dir.path.string()) + " && env " + env + " " + quoted(ZEL_BINARY) + " --headless --assets " +
                                quoted(ZEL_SOURCE_ASSETS) + " --data-dir " + quoted(data.string()) + " --seconds 0.2 2> err.txt";
        const int raw = std::system(cmd.c_str());
        ASSERT_EQ(WEXITSTATUS(raw), 0) << slurp(dir / "err.txt");
        const std::string log = slurp(dir / c.file);
        // The data folder is new, so there is no save to find. The message is at info level, which
        // is why this run sets no --log-level.
        EXPECT_NE(log.find("[info] file not found: " + (data / "DataFile.dat").string() + "\n"), std::string::npos) << log;
    }
}

TEST(LogFileRun, AStartUpErrorIsInTheLogFileToo) {
    zel::test::TempDir dir;
    const std::string cmd = "XDG_STATE_HOME=" + quoted(dir.path.string()) + " " + quoted(ZEL_BINARY) +
                            " --headless --assets " + quoted((dir / "nowhere").string()) + " 2> " + quoted((dir / "err.txt").string());
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    const std::string line = "assets folder not found: " + (dir / "nowhere").string();
    EXPECT_NE(slurp(dir / "err.txt").find(line), std::string::npos);
    // The same line is expected in both places, but only here are the level tag and the line end
    // checked too.
    EXPECT_NE(slurp(dir / "zelvaro" / "zelvaro.log").find("[error] " + line + "\n"), std::string::npos);
}

TEST(LogFileRun, AStateFolderThatCannotBeWrittenIsAWarningNotAFailure) {
    zel::test::TempDir dir;
    // With a plain file named zelvaro in the state folder, no path below that name can be created,
    // whatever the user's permissions.
    std::ofstream(dir / "zelvaro") << "a file where the folder belongs";
    const std::string cmd = "XDG_STATE_HOME=" + quoted(dir.path.string()) + " " + quoted(ZEL_BINARY) + " --headless --assets " +
                            quoted(ZEL_SOURCE_ASSETS) + " --data-dir " + quoted((dir / "data").string()) +
                            " --log-level warning --seconds 0.2 2> " + quoted((dir / "err.txt").string());
    const int raw = std::system(cmd.c_str());
    // Exit status 0 shows that the game played its 0.2 seconds without a log file.
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    EXPECT_NE(slurp(dir / "err.txt").find("[warning] cannot write the log file " + (dir / "zelvaro" / "zelvaro.log").string()),
              std::string::npos)
        << slurp(dir / "err.txt");
}

}  // namespace

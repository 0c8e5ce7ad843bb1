// The report and screenshot targets through the game binary: a target that is not a regular
// file is written as it is, one that cannot be written fails at start-up in one line.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

using zel::test::quoted;

namespace {

namespace fs = std::filesystem;

// What one run left behind: its exit status and everything it wrote to the two streams, read back
// after it ended.
struct Outcome {
    int status;
    std::string out, err;
};

// The game for a moment on the start scene, with `args`; stdout and stderr go to files.
Outcome play(const zel::test::TempDir& dir, const std::string& args) {
    // `args` goes before the redirections, so a report sent to /dev/stdout lands in out.txt. Paths
    // are quoted because a shell parses the whole line.
    const std::string cmd = zel::test::limitedCommand(quoted(ZEL_BINARY), {1024, 60}) + " --headless --assets " +
                            quoted(ZEL_SOURCE_ASSETS) + " --data-dir " + quoted((dir / "data").string()) +
                            " --seconds 0.5 --log-level warning " + args + " > " + quoted((dir / "out.txt").string()) +
                            " 2> " + quoted((dir / "err.txt").string());
    const int raw = std::system(cmd.c_str());
    // A file that cannot be opened reads as an empty string.
    auto text = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // std::system returns a wait status, not the exit code, so it is decoded first; -1 stands for
    // no normal exit and matches none of the expected codes.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text(dir / "out.txt"), text(dir / "err.txt")};
}

TEST(OutputTargets, AReportToStandardOutputOrAFifoIsWrittenThere) {
    zel::test::TempDir dir;
    const Outcome toStdout = play(dir, "--report /dev/stdout");
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(nlohmann::json::parse(toStdout.out, nullptr, false).value("scene", ""), "Start") << toStdout.out.substr(0, 200);

    const fs::path fifo = dir / "report.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Filled by the reader thread, so it may be read only after the join. Opening a FIFO for
    // reading blocks until a writer opens it, hence a thread started before the game.
    std::string got;
    std::thread reader([&] {
        std::ifstream in(fifo);
        got.assign((std::istreambuf_iterator<char>(in)), {});
    });
    const Outcome toFifo = play(dir, "--report " + quoted(fifo.string()));
    reader.join();
    EXPECT_EQ(toFifo.status, 0) << toFifo.err;
    EXPECT_EQ(nlohmann::json::parse(got, nullptr, false).value("scene", ""), "Start") << got.substr(0, 200);
    // lstat looks at the path itself: a report written to a temporary file and renamed over the
    // FIFO would show up here as a regular file.
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

TEST(OutputTargets, ATargetThatCannotBeWrittenFailsAtStartInOneLine) {
    zel::test::TempDir dir;
    fs::create_directories(dir / "shots");
    std::ofstream(dir / "shot.scenario") << "# a folder where the picture should go\n0.2 screenshot " << (dir / "shots").string() << "\n";
    const struct {
        const char* name;
        std::string args;
        std::vector<std::string> mentions;
    } cases[] = {
        {"a report into a folder", "--report " + quoted((dir / "shots").string()), {"cannot write the report", "is a folder"}},
        {"a report in a folder that does not exist", "--report " + quoted((dir / "none" / "r.json").string()),
         {"cannot write the report", "no folder"}},
        {"a screenshot into a folder", "--script " + quoted((dir / "shot.scenario").string()),
         {"shot.scenario:2: screenshot", "is a folder"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = play(dir, c.args);
        EXPECT_EQ(o.status, 2);
        // The first newline must also be the last character. Empty output gives npos on both sides
        // and passes here, but fails the prefix check that follows.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
        EXPECT_EQ(o.err.rfind("zelvaro: ", 0), 0u) << o.err;
        for (const std::string& m : c.mentions) EXPECT_NE(o.err.find(m), std::string::npos) << "lacks " << m << ": " << o.err;
        EXPECT_FALSE(fs::exists(dir / "data" / "prefs.sqlite")) << "the run started";
    }
}

}  // namespace

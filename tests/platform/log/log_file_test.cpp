// The log file: every line with its time, one old file kept when it fills, its folder made.
#include "platform/log/log.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace zel {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::stringstream s;
    s << std::ifstream(p).rdbuf();
    return s.str();
}

struct LogFile : ::testing::Test {
    test::TempDir dir;
    void SetUp() override { log::setPrint(false); }
    void TearDown() override {
        log::closeFile();
        log::setPrint(true);
    }
};

TEST_F(LogFile, LinesGoToTheFileWithTheirTimeAndLevelAtOrAboveTheThreshold) {
    const fs::path file = dir / "deeper" / "zelvaro" / "zelvaro.log";  // folders made as needed
    std::string error;
    ASSERT_TRUE(log::openFile(file, 4096, &error)) << error;
    EXPECT_EQ(log::filePath(), file);
    const log::Level before = log::level();
    log::setLevel(log::Level::Info);
    log::debug("not this one");
    log::info("file not found: {}", "/x/DataFile.dat");
    log::error("a failure");
    log::toFile(log::Level::Error, "said elsewhere");
    log::setLevel(before);
    const std::string text = slurp(file);  // flushed line by line: readable while the game runs
    EXPECT_EQ(text.find("not this one"), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[info\] file not found: /x/DataFile.dat\n)")))
        << text;
    EXPECT_NE(text.find("[error] a failure\n"), std::string::npos);
    EXPECT_NE(text.find("[error] said elsewhere\n"), std::string::npos);
    log::closeFile();
    log::info("after closing");
    EXPECT_EQ(slurp(file).find("after closing"), std::string::npos);
    EXPECT_TRUE(log::filePath().empty());
}

TEST_F(LogFile, AFullFileBecomesTheOneOldFileAndTheLogStaysBounded) {
    const fs::path file = dir / "zelvaro.log";
    const size_t max = 1000;
    {
        std::ofstream(file) << "from an earlier run\n";  // appended to, not replaced
    }
    ASSERT_TRUE(log::openFile(file, max));
    for (int i = 0; i < 200; ++i) log::warn("line {:03} of the run, padded to some length", i);
    log::closeFile();
    const fs::path old = dir / "zelvaro.1.log";
    ASSERT_TRUE(fs::exists(old));
    EXPECT_LE(fs::file_size(file), max);
    EXPECT_LE(fs::file_size(old), max);
    EXPECT_FALSE(fs::exists(dir / "zelvaro.2.log"));
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path)) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 2u);
    // The newest lines are in the file being written, the ones just before them in the old one.
    EXPECT_NE(slurp(file).find("line 199"), std::string::npos);
    const std::string older = slurp(old);
    EXPECT_EQ(older.find("from an earlier run"), std::string::npos);
    EXPECT_EQ(older.find("line 199"), std::string::npos);
    EXPECT_NE(older.find("line 1"), std::string::npos);
}

TEST_F(LogFile, AFileThatCannotBeOpenedIsAnErrorAndLoggingGoesOn) {
    std::ofstream(dir / "plain") << "x";
    std::string error;
    EXPECT_FALSE(log::openFile(dir / "plain" / "zelvaro.log", 4096, &error));  // under a file
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(log::filePath().empty());
    log::info("still logging");  // no file: nothing thrown
}

}  // namespace
}  // namespace zel

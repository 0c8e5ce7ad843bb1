/*
 * Exercises whole-file replacement, bounded reading, file classification and the setting aside of
 * damaged files, all on real files in a temporary directory. Most results are checked twice: by
 * the return value or error text, and by reading back the bytes or listing the directory, which
 * would reveal a stray temporary file. Each test owns its directory, so the tests share no state.
 */
#include "platform/store/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>

#include "temp_dir.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A set makes the comparison independent of the order in which the directory is walked, which is
// unspecified.
std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST(AtomicFile, ReplacesContentAndKeepsPermissions) {
    test::TempDir dir;
    const fs::path file = dir / "save.bin";
    ASSERT_TRUE(replaceFileAtomically(file, bytes("first")));
    ::chmod(file.c_str(), 0600);
    std::string error;
    ASSERT_TRUE(replaceFileAtomically(file, bytes("second, longer"), &error)) << error;

    // The read yields an optional, so this comparison fails for an unreadable file as well as for
    // different bytes.
    EXPECT_EQ(readWholeFile(file), bytes("second, longer"));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"save.bin"});  // no temp left behind

    // Empty content is valid: the file stays in place with zero bytes and can still be read.
    ASSERT_TRUE(replaceFileAtomically(file, {}));
    EXPECT_EQ(readWholeFile(file)->size(), 0u);
}

TEST(AtomicFile, FailedReplaceLeavesOldFileAndNoTemp) {
    test::TempDir dir;
    const fs::path file = dir / "save.bin";
    ASSERT_TRUE(replaceFileAtomically(file, bytes("keep me")));
    // These two entries stand in the way of the targets below, one as the target itself and one as
    // its parent.
    fs::create_directory(dir / "a-folder");
    std::ofstream(dir / "plain-file") << "x";

    struct Case {
        const char* name;
        fs::path target;
    };
    const Case cases[] = {
        {"parent is a regular file", dir / "plain-file" / "save.bin"},
        {"parent missing", dir / "missing" / "save.bin"},
        {"target is a folder", dir / "a-folder"},
        {"no file name", fs::path()},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(replaceFileAtomically(c.target, bytes("new"), &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // After four failures the old bytes remain, and the directory lists just the three entries
    // made by the setup.
    EXPECT_EQ(readWholeFile(file), bytes("keep me"));
    EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"a-folder", "plain-file", "save.bin"}));
}

TEST(AtomicFile, ReadWholeFileReportsWhatCannotBeRead) {
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(readWholeFile(dir / "missing", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_FALSE(readWholeFile(dir.path, &error));  // a folder

    std::vector<uint8_t> big(200 * 1024);
    // The product is cut to a byte, so i = 9 gives 279 - 256 = 23. Shifted or misplaced blocks are
    // likely to show up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
    ASSERT_TRUE(replaceFileAtomically(dir / "big", big));
    EXPECT_EQ(readWholeFile(dir / "big"), big);
}

// A FIFO would block an ordinary open until a writer came; a device or a folder is no file either.
TEST(AtomicFile, ReadWholeFileRefusesAtOnceWhatIsNotARegularFile) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const fs::path& p : {dir / "fifo", fs::path("/dev/null"), dir.path}) {
        std::string error;
        EXPECT_FALSE(readWholeFile(p, &error)) << p;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
    EXPECT_EQ(fileKind(dir / "fifo"), FileKind::Other);
    EXPECT_EQ(fileKind(dir / "none"), FileKind::Missing);
    // A missing parent counts as missing too, not as an error of another kind.
    EXPECT_EQ(fileKind(dir / "none" / "deeper"), FileKind::Missing);

    ASSERT_TRUE(replaceFileAtomically(dir / "ten", bytes("0123456789")));
    EXPECT_EQ(fileKind(dir / "ten"), FileKind::Regular);
    // The limit is inclusive: ten bytes pass with a limit of 10 and fail with 9.
    EXPECT_EQ(readWholeFile(dir / "ten", nullptr, 10), bytes("0123456789"));
    std::string error;
    EXPECT_FALSE(readWholeFile(dir / "ten", &error, 9));
    EXPECT_NE(error.find("more than the 9 allowed"), std::string::npos) << error;
}

TEST(AtomicFile, KeepDamagedFileNeverOverwritesAnEarlierCopy) {
    test::TempDir dir;
    const fs::path file = dir / "progress.dat";
    ASSERT_TRUE(replaceFileAtomically(file, bytes("one")));
    // The file is moved, not copied, so its old path is free for the next replacement.
    const fs::path first = keepDamagedFile(file);
    ASSERT_TRUE(replaceFileAtomically(file, bytes("two")));
    const fs::path second = keepDamagedFile(file);

    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), dir.path);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(first.filename().string().rfind("progress.dat.damaged-", 0), 0u);
    EXPECT_EQ(readWholeFile(first), bytes("one"));
    EXPECT_EQ(readWholeFile(second), bytes("two"));
    EXPECT_FALSE(fs::exists(file));

    // An empty path tells the caller that nothing was kept.
    EXPECT_TRUE(keepDamagedFile(dir / "not-there").empty());
}

}  // namespace
}  // namespace zel

/*
 * Tests a typed key-value store that answers from memory and persists to SQLite. Writes change
 * memory at once and reach the file at endFrame, Save or close, so the tests compare what the
 * store returns with what a second connection finds on disk. Many tests close one store and open
 * another on the same path, which proves that values came from the file. Others cover failed
 * opens, damaged files, explicit checkpoints and conversion to JSON.
 */
#include "platform/store/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

#include "platform/log/log.h"
#include "platform/store/atomic_file.h"
#include "temp_dir.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// Number of keys the file itself holds right now, read through a second connection.
int keysOnDisk(const fs::path& file) {
    sqlite3* db = nullptr;
    // Stays -1 if the file or the table cannot be read, so a failure is never mistaken for an
    // empty table.
    int count = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        // The statement has to be finalized before the close, or sqlite3_close would refuse with a
        // busy result. Finalizing a null statement does nothing.
        sqlite3_finalize(st);
    }
    // SQLite can hand out a connection even when opening fails, so the close happens on both
    // paths.
    sqlite3_close(db);
    return count;
}

// Finds the copies by the marker in their names, because the rest of the name is chosen by the
// store.
std::vector<fs::path> damagedCopies(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".damaged-") != std::string::npos) out.push_back(e.path());
    return out;
}

class PrefsTest : public ::testing::Test {
protected:
    // Must be declared before file, whose initializer uses it; members are initialized in
    // declaration order.
    test::TempDir dir;
    fs::path file = dir / "prefs.sqlite";
};

TEST_F(PrefsTest, ValuesSurviveReopenWithTheirTypes) {
    // The keys cover an empty string, SQL quoting, an embedded zero byte and non-ASCII text. The
    // explicit length of 10 keeps the part after the zero, which a plain literal would lose.
    const std::string awkward[] = {"", "'; DROP TABLE prefs; --", std::string("nul\0inside", 10), "ünïcödé ключ"};
    {
        Prefs p;
        ASSERT_TRUE(p.open(file));
        p.SetInt("laps", 7);
        p.SetInt("min", std::numeric_limits<int>::min());
        p.SetFloat("volume", 0.25f);
        p.SetFloat("whole", 3.0f);
        // SQLite stores a bound NaN as NULL, so this value checks a case that a plain REAL column
        // round trip would lose.
        p.SetFloat("nan", std::nanf(""));
        p.SetFloat("inf", -std::numeric_limits<float>::infinity());
        p.SetString("name", "Rider");
        for (const auto& key : awkward) p.SetString(key, key + "=value");
        p.SetInt("overwritten", 1);
        // The second write changes the type of the key as well as its value, and must leave one
        // row, not two.
        p.SetString("overwritten", "now text");
        p.close();
    }
    Prefs p;
    ASSERT_TRUE(p.open(file));
    EXPECT_EQ(p.GetInt("laps"), 7);
    EXPECT_EQ(p.GetInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(p.GetFloat("volume"), 0.25f);
    EXPECT_EQ(p.GetFloat("whole", -1.f), 3.0f);
    EXPECT_EQ(p.GetInt("whole", -1), -1);  // a whole float is still a float
    EXPECT_TRUE(std::isnan(p.GetFloat("nan")));
    EXPECT_EQ(p.GetFloat("inf"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(p.GetString("name"), "Rider");
    for (const auto& key : awkward) EXPECT_EQ(p.GetString(key), key + "=value");
    EXPECT_EQ(p.GetString("overwritten"), "now text");
    // Seven plain keys, four awkward ones and the overwritten one make 12.
    EXPECT_EQ(keysOnDisk(file), 12);
}

TEST_F(PrefsTest, WrongTypeOrMissingKeyReadsAsTheDefault) {
    Prefs p;
    ASSERT_TRUE(p.open(file));
    p.SetInt("i", 5);
    p.SetFloat("f", 1.5f);
    p.SetString("s", "text");
    struct Case {
        const char* key;
        int i;
        float f;
        std::string s;
    };
    // Each row holds what the three getters return for one key. The defaults -7, -1 and "def"
    // differ from the stored values, so a fallback cannot pass for a hit.
    const Case cases[] = {
        {"i", 5, -1.f, "def"},
        {"f", -7, 1.5f, "def"},
        {"s", -7, -1.f, "text"},
        {"missing", -7, -1.f, "def"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.GetInt(c.key, -7), c.i) << c.key;
        EXPECT_EQ(p.GetFloat(c.key, -1.f), c.f) << c.key;
        EXPECT_EQ(p.GetString(c.key, "def"), c.s) << c.key;
        // HasKey ignores the type: a key that reads as the default through two getters still
        // exists.
        EXPECT_EQ(p.HasKey(c.key), std::string(c.key) != "missing") << c.key;
    }
}

TEST_F(PrefsTest, WritesReachTheFileOnlyAtEndFrameOrSave) {
    Prefs p;
    ASSERT_TRUE(p.open(file));
    p.SetInt("a", 1);
    p.SetInt("b", 2);
    EXPECT_EQ(p.GetInt("a"), 1);  // memory has it at once
    // Zero, not -1, shows that open has already created the table while both writes are still
    // pending.
    EXPECT_EQ(keysOnDisk(file), 0);
    p.endFrame();
    EXPECT_EQ(keysOnDisk(file), 2);

    p.SetInt("c", 3);
    p.Save();
    EXPECT_EQ(keysOnDisk(file), 3);
}

TEST_F(PrefsTest, DeletesPersistInOrderWithLaterWrites) {
    {
        Prefs p;
        ASSERT_TRUE(p.open(file));
        p.SetInt("gone", 1);
        p.SetInt("kept", 2);
        p.SetInt("old", 3);
        p.endFrame();
        p.DeleteKey("gone");
        p.endFrame();
        // Pending changes must be applied in call order. If the delete ran after the write below,
        // "after" would be lost as well.
        p.DeleteAll();
        p.SetInt("after", 4);  // same frame as DeleteAll: must survive it
        EXPECT_FALSE(p.HasKey("kept"));
        p.close();
    }
    Prefs p;
    ASSERT_TRUE(p.open(file));
    EXPECT_FALSE(p.HasKey("gone"));
    EXPECT_FALSE(p.HasKey("kept"));
    EXPECT_EQ(p.GetInt("after"), 4);
    // Counting rows on disk also catches leftovers such as "old", which is not queried above.
    EXPECT_EQ(keysOnDisk(file), 1);
}

TEST_F(PrefsTest, WritesMadeBeforeOpenAreKeptAndSaved) {
    {
        Prefs p;
        ASSERT_TRUE(p.open(file));
        p.SetInt("fromFile", 1);
        p.SetInt("both", 1);
        p.close();
    }
    Prefs p;
    // These writes go to memory before any file is attached. On open they win over stored values,
    // so "both" reads 2, not 1.
    p.SetInt("both", 2);
    p.SetString("early", "yes");
    ASSERT_TRUE(p.open(file));
    EXPECT_EQ(p.GetInt("fromFile"), 1);
    EXPECT_EQ(p.GetInt("both"), 2);
    EXPECT_EQ(p.GetString("early"), "yes");
    // There was no endFrame or Save here, so open itself must have written the two early keys
    // beside "fromFile".
    EXPECT_EQ(keysOnDisk(file), 3);
}

TEST_F(PrefsTest, UnopenableFileKeepsWorkingInMemory) {
    // A regular file in the place of the parent directory makes the open fail whatever the user's
    // permissions are.
    std::ofstream(dir / "not-a-folder") << "x";
    log::setCapture(true);
    log::clearCaptured();
    Prefs p;
    std::string error;
    EXPECT_FALSE(p.open(dir / "not-a-folder" / "prefs.sqlite", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(p.isOpen());
    bool logged = false;
    for (const auto& line : log::captured()) logged |= line.level == log::Level::Error;
    // Capture is global state, so it is switched off before the remaining checks.
    log::setCapture(false);
    EXPECT_TRUE(logged);

    p.SetInt("k", 9);
    // Without a file the flushing calls must be harmless and must not drop the value from memory.
    p.endFrame();
    p.Save();
    p.checkpoint();
    EXPECT_EQ(p.GetInt("k"), 9);
    // A path that cannot be opened is not treated as a damaged file, so nothing is set aside.
    EXPECT_TRUE(damagedCopies(dir.path).empty());
}

TEST_F(PrefsTest, DamagedFileIsKeptAsideAndReplaced) {
    const std::string garbage(8192, 'Z');
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"not a database", garbage},
        {"foreign table", ""},  // made below: a prefs table of another shape
    };
    for (const Case& c : cases) {
        test::TempDir d;
        const fs::path f = d / "prefs.sqlite";
        if (c.content.empty()) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
            sqlite3_exec(db, "CREATE TABLE prefs(x)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else {
            std::ofstream(f, std::ios::binary) << c.content;
        }
        // Taken before open, so the kept copy can be compared with the exact bytes that were
        // there.
        const auto before = readWholeFile(f);

        Prefs p;
        std::string note;
        // Recovery counts as success: open returns true and uses the string to report the damage.
        ASSERT_TRUE(p.open(f, &note)) << c.name;
        EXPECT_NE(note.find("damaged"), std::string::npos) << c.name;
        const auto kept = damagedCopies(d.path);
        ASSERT_EQ(kept.size(), 1u) << c.name;
        EXPECT_EQ(readWholeFile(kept[0]), before) << c.name;  // the old bytes, untouched

        p.SetInt("fresh", 1);
        p.close();
        // A second open proves that the replacement is a working database on disk, not just a
        // state in memory.
        Prefs again;
        ASSERT_TRUE(again.open(f)) << c.name;
        EXPECT_EQ(again.GetInt("fresh"), 1) << c.name;
    }
}

TEST_F(PrefsTest, ReadableKeysOfADamagedFileAreCarriedOver) {
    {
        Prefs p;
        ASSERT_TRUE(p.open(file));
        p.SetInt("best", 42);
        p.close();
    }
    // Damage the file past its first page: the table can still be read, the check fails.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // The index is created last so that its page ends up after those of prefs. Damage there
        // breaks the integrity check but leaves the rows of prefs readable.
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE extra(a); CREATE INDEX extra_a ON extra(a);"
                                   "INSERT INTO extra VALUES (1), (2), (3);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        auto bytes = *readWholeFile(file);
        // Guards the layout the test relies on: with more than three pages, the last 2048 bytes
        // lie well away from the first page.
        ASSERT_GT(bytes.size(), 4096u * 3);
        // The last page holds the index; scribble over its cells.
        std::fill(bytes.end() - 2048, bytes.end(), uint8_t{0xA5});
        ASSERT_TRUE(replaceFileAtomically(file, bytes));
    }
    Prefs p;
    ASSERT_TRUE(p.open(file));
    EXPECT_EQ(damagedCopies(dir.path).size(), 1u);
    EXPECT_EQ(p.GetInt("best"), 42);
    // The rescued key must already be in the new file, not just in memory.
    EXPECT_EQ(keysOnDisk(file), 1);
}

TEST_F(PrefsTest, NoAutomaticCheckpointOnlyExplicitOnes) {
    Prefs p;
    ASSERT_TRUE(p.open(file));
    const fs::path wal = file.string() + "-wal";
    // Past SQLite's automatic threshold (1000 pages): each commit adds at least one frame.
    for (int i = 0; i < 1200; ++i) {
        p.SetInt("counter", i);
        p.endFrame();
    }
    // With 1200 commits of one page or more, the log exceeds 1100 pages. An automatic checkpoint
    // near 1000 pages would let SQLite reuse the log from its start, and the file would stay
    // smaller.
    EXPECT_GT(fs::file_size(wal), 1100u * 4096u);
    p.checkpoint();
    p.close();
    // SQLite normally deletes the log when the last connection closes; an empty leftover is
    // accepted too.
    EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0);
    Prefs again;
    ASSERT_TRUE(again.open(file));
    EXPECT_EQ(again.GetInt("counter"), 1199);
}

TEST_F(PrefsTest, CheckpointOnAWorkerWhileTheLoopWrites) {
    Prefs p;
    ASSERT_TRUE(p.open(file));
    // Only checkpoint runs on the second thread; reads and writes stay on this one. The test
    // passes if neither side fails or loses the last value.
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) p.checkpoint();
    });
    for (int i = 0; i < 300; ++i) {
        p.SetInt("frame", i);
        p.endFrame();
    }
    worker.join();
    p.Save();
    EXPECT_EQ(p.GetInt("frame"), 299);
    p.close();
    Prefs again;
    ASSERT_TRUE(again.open(file));
    EXPECT_EQ(again.GetInt("frame"), 299);
}

TEST_F(PrefsTest, ToJsonGivesTypedValuesAndAlwaysDumps) {
    Prefs p;
    // No file is opened, so the JSON is built from memory alone.
    p.SetInt("laps", 3);
    p.SetFloat("volume", 0.1f);
    p.SetString("name", "Ann");
    // Neither string is valid UTF-8, and dump throws on such text by default. toJson must
    // therefore replace the bad bytes in keys as well as in values.
    p.SetString("bad\xff key", "bad\xc3 value");
    const nlohmann::json j = p.toJson();
    EXPECT_EQ(j["laps"], 3);
    // Widening 0.1f directly would give about 0.10000000149, so the conversion has to go through
    // the shortest decimal form or an equivalent.
    EXPECT_EQ(j["volume"].get<double>(), 0.1);
    EXPECT_EQ(j["name"], "Ann");
    EXPECT_EQ(j.size(), 4u);
    EXPECT_NO_THROW((void)j.dump());
}

}  // namespace
}  // namespace zel

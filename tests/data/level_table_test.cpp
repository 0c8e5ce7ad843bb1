// The levels table: what a table file may say, refused with the entry and the key at fault, and
// the table of the current assets folder read again only when the folder changes.
#include "data/level_table.h"
#include "platform/scene/scene_error.h"
#include "support/temp_assets.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// Writes small table files into temporary assets folders and reads them back by two routes.
// levelTable() gives the table of the current assets folder and serves the checks on values,
// lookup and caching; readLevelTable() takes a path and throws a SceneError, whose text is
// checked. Building a test assets object changes the current folder, so it has to come before the
// read that should see it.
std::string table(const std::string& levels) { return R"({"levels": [)" + levels + "]}"; }

// Leaves out unlock_flag, unlocks, stores_played and scroll, so that their defaults can be
// checked.
const char* kOpen = R"({"scene": "Open", "reward": 5, "specs": "later", "tile": {"label": "2"}})";

TEST(LevelTable, ReadsEveryKeyWithItsDefaults) {
    test::TempAssets assets;
    assets.write("levels.json", table(std::string(R"({"scene": "First", "reward": 100, "unlock_flag": "level1",
        "unlocks": "Second", "specs": "first", "tile": {"label": "1", "scroll": 0.25}},
        {"scene": "Second", "reward": 0, "unlock_flag": "level2", "stores_played": false, "specs": "standard",
         "tile": {"label": "2"}}, )") + kOpen));
    const std::vector<LevelEntry>& levels = levelTable();
    // An ASSERT, since the indexing below would run past the end of a shorter table.
    ASSERT_EQ(levels.size(), 3u);
    const LevelEntry& first = levels[0];
    EXPECT_EQ(first.scene, "First");
    EXPECT_EQ(first.reward, 100);
    EXPECT_EQ(first.unlockFlag, "level1");
    EXPECT_EQ(first.unlocks, "Second");
    EXPECT_TRUE(first.storesPlayed);
    EXPECT_EQ(first.specs, LevelCarSpecs::First);
    EXPECT_EQ(first.label, "1");
    EXPECT_EQ(first.scroll, 0.25f);
    EXPECT_FALSE(levels[1].storesPlayed);
    EXPECT_EQ(levels[2].unlockFlag, "") << "no flag: always open";
    EXPECT_EQ(levels[2].unlocks, "");
    EXPECT_FALSE(levels[2].scroll);
    // Compares addresses: the lookup must point into the vector levelTable() returned, not at a
    // copy.
    EXPECT_EQ(findLevel("Second"), &levels[1]);
    EXPECT_EQ(findLevel("Level1"), nullptr);
}

TEST(LevelTable, RefusesWhatItCannotUseNamingTheEntryAndKey) {
    struct Case {
        std::string text;
        std::vector<std::string> mentions;
    };
    // Has no braces, so that keys can be added before the closing one, or two entries built from
    // it.
    const std::string base = R"("scene": "L", "reward": 1, "specs": "standard", "tile": {"label": "1"})";
    // The extra text brings its own leading comma.
    auto with = [&](const std::string& extra) { return table("{" + base + extra + "}"); };
    // 3000000000 is whole and positive but past 2147483647, the top of a 32-bit int. M is in its
    // table but has no unlock_flag, so L's unlocks has nothing to act on. Of two entries with the
    // same scene the second, levels[1], is the one named.
    const Case cases[] = {
        {R"({"level": []})", {"a \"levels\" list"}},
        {R"({"levels": [], "count": 2})", {"unknown key 'count'"}},
        {table(R"({"reward": 1, "specs": "standard", "tile": {"label": "1"}})"), {"levels[0]", "\"scene\""}},
        {table(R"({"scene": "L", "reward": -5, "specs": "standard", "tile": {"label": "1"}})"), {"\"reward\""}},
        {table(R"({"scene": "L", "reward": 1.5, "specs": "standard", "tile": {"label": "1"}})"), {"\"reward\""}},
        {table(R"({"scene": "L", "reward": 3000000000, "specs": "standard", "tile": {"label": "1"}})"), {"\"reward\""}},
        {with(R"(, "unlock_flag": "level7")"), {"\"unlock_flag\"", "level1"}},
        {with(R"(, "unlocks": "Nowhere")"), {"'L' unlocks 'Nowhere'"}},
        {table("{" + base + R"(, "unlocks": "M"}, {"scene": "M", "reward": 1, "specs": "later", "tile": {"label": "2"}})"),
         {"'L' unlocks 'M'", "\"unlock_flag\""}},
        {with(R"(, "stores_played": "no")"), {"\"stores_played\""}},
        {table(R"({"scene": "L", "reward": 1, "specs": "fast", "tile": {"label": "1"}})"), {"\"specs\""}},
        {table(R"({"scene": "L", "reward": 1, "specs": "standard"})"), {"\"tile\""}},
        {table(R"({"scene": "L", "reward": 1, "specs": "standard", "tile": {"label": 1}})"), {"\"label\""}},
        {table(R"({"scene": "L", "reward": 1, "specs": "standard", "tile": {"label": "1", "scroll": 1.5}})"), {"\"scroll\""}},
        {table(R"({"scene": "L", "reward": 1, "specs": "standard", "tile": {"label": "1", "x": 0}})"), {"tile: unknown key 'x'"}},
        {with(R"(, "coins": 3)"), {"levels[0]", "unknown key 'coins'"}},
        {table("{" + base + "}, {" + base + "}"), {"levels[1]", "'L' is listed twice"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new folder for each case, or levelTable() below would answer from the table kept for
        // the case before.
        test::TempAssets assets;
        assets.write("levels.json", c.text);
        try {
            readLevelTable(assets.root() / "levels.json");
            ADD_FAILURE() << "read";
        } catch (const SceneError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("levels.json"), std::string::npos) << msg;
            for (const std::string& m : c.mentions) EXPECT_NE(msg.find(m), std::string::npos) << msg << " lacks " << m;
        }
        // Read in play (not at start-up), a bad table is no levels rather than a crash.
        EXPECT_TRUE(levelTable().empty());
    }
}

TEST(LevelTable, IsReadAgainOnlyForAnotherAssetsFolder) {
    test::TempAssets one;
    one.write("levels.json", table(kOpen));
    ASSERT_EQ(levelTable().size(), 1u);
    // Another read would now find no entries, so a size of 1 shows that the kept table was used.
    one.write("levels.json", table(""));
    EXPECT_EQ(levelTable().size(), 1u) << "read once for its folder";
    {
        test::TempAssets two;  // no table: no levels
        EXPECT_TRUE(levelTable().empty());
    }
    test::SourceAssets game;
    // Counts the shipped table, so a level added there changes this number.
    EXPECT_EQ(levelTable().size(), 11u);
    EXPECT_EQ(levelTable().front().scene, "Level1");
}

}  // namespace
}  // namespace zel

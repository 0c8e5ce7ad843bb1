// Settings files against their description: a shipped file that breaks it is an error naming
// the file and the key; the player's override falls back key by key, each fallback a warning
// naming the key; the getters never throw.
#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/scene/config.h"
#include "platform/scene/scene_error.h"
#include "platform/store/temp_dir.h"
#include "support/temp_assets.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zel {
namespace {

using nlohmann::json;
using Kind = ConfigKey::Kind;

// Describes the one settings file these tests use. The two numbers after a kind are its range with
// both ends included: for count, 10 passes and 11 is refused. An object key can carry a function
// that checks its value and throws to refuse it.
ZEL_CONFIG_FILE("test_settings", {{"flag", Kind::Bool},
                                  {"count", Kind::Integer, 0, 10},
                                  {"speed", Kind::Number, 0, 1},
                                  {"name", Kind::String},
                                  {"part", Kind::Object, 0, 0, [](const json& v) {
                                       // The reader puts the key in front of whatever is thrown
                                       // here, and this text already starts with the key. That is
                                       // why the tests look for "part: part: needs a size".
                                       if (!v.contains("size")) throw std::runtime_error("part: needs a size");
                                   }}});

// Gives each test its own shipped assets and its own player data directory, with log lines
// captured instead of printed. The settings, the data path and the log are shared by the whole
// process, so SetUp and TearDown have to leave them as other tests expect.
struct ConfigFiles : ::testing::Test {
    test::TempAssets assets;
    test::TempDir data;
    // Read while the fixture is being constructed, before SetUp points the path at the temporary
    // directory.
    std::filesystem::path previousData = persistentDataPath();
    void SetUp() override {
        setPersistentDataPath(data.path);
        std::filesystem::create_directories(data / "config");
        Config::reset();
        log::setPrint(false);
        log::setCapture(true);
        log::clearCaptured();
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the process is no longer pointed at the
        // temporary directory when that goes away.
        setPersistentDataPath(previousData);
        Config::reset();
        log::setCapture(false);
        log::setPrint(true);
    }
    void ship(const std::string& text) { assets.write("config/test_settings.json", text); }
    // Writes the player's copy, which has the same relative name as the shipped file but lies
    // under the data directory. The temporary stream closes at the end of the statement, so the
    // text is there for the next read.
    void overrideWith(const std::string& text) { std::ofstream(data / "config" / "test_settings.json") << text; }
    // Errors are collected too, since the test is "at least Warning". A case that expects no lines
    // therefore also proves that nothing worse was logged.
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const log::Line& l : log::captured())
            if (l.level >= log::Level::Warning) out.push_back(l.text);
        return out;
    }
};

// Keeps every rule of the description. Its values differ from those the overrides below set, so a
// merged result shows which file each key came from.
const char* kShipped = R"({"flag": false, "count": 3, "speed": 0.5, "name": "shipped", "part": {"size": 1}})";

TEST_F(ConfigFiles, AShippedFileThatBreaksItsDescriptionIsAnErrorNamingFileAndKey) {
    const struct {
        const char* text;
        std::vector<std::string> mentions;
    } cases[] = {
        {R"({"flag": "yes"})", {"test_settings.json: flag: expected a bool, got a string"}},
        {R"({"count": 11})", {"count: 11 is outside 0..10"}},
        {R"({"count": 2.5})", {"count: expected an integer, got a number"}},
        {R"({"speed": -0.1})", {"speed: -0.1 is outside 0..1"}},
        {R"({"name": 5})", {"name: expected a string, got an integer"}},
        {R"({"part": {"colour": 1}})", {"part: part: needs a size"}},
        {R"({"colour": 1})", {"unknown key 'colour' (the file holds flag, count, speed, name, part)"}},
        {R"([1, 2])", {"holds one JSON object"}},
        {R"({"flag": tru)", {"test_settings.json", "malformed JSON"}},
    };
    // Every case is a shipped file with no override beside it, so the error can come only from the
    // shipped text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Forgets what the previous case read; without it the new text could go unread.
        Config::reset();
        ship(c.text);
        try {
            Config::checkAll();
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const SceneError& e) {
            for (const std::string& m : c.mentions) EXPECT_NE(std::string(e.what()).find(m), std::string::npos) << e.what();
        }
        // Read later anyway, the getters answer with the default and say so once.
        EXPECT_EQ(Config::getString("test_settings", "name", "default"), "default");
    }
}

TEST_F(ConfigFiles, TheOverrideFallsBackKeyByKeyWithAWarningNamingEachKey) {
    ship(kShipped);
    // Each override is laid over kShipped. With {"flag": "on", "count": 4} the flag stays at the
    // shipped false and count becomes 4. The parsed JSON keeps its keys sorted, so the case that
    // writes speed before part still expects the warning for part first.
    const struct {
        const char* name;
        std::string text;
        json expected;                       // the merged file
        std::vector<std::string> warnings;   // one line each, naming the key, in the file's key order
    } cases[] = {
        {"every key good", R"({"flag": true, "count": 10, "name": "mine"})",
         json::parse(R"({"flag": true, "count": 10, "speed": 0.5, "name": "mine", "part": {"size": 1}})"), {}},
        {"one bad key among good ones", R"({"flag": "on", "count": 4})",
         json::parse(R"({"flag": false, "count": 4, "speed": 0.5, "name": "shipped", "part": {"size": 1}})"),
         {"flag: expected a bool, got a string; using the game's value false"}},
        {"a number out of range and a part without its size", R"({"speed": 7, "part": {}})", json::parse(kShipped),
         {"part: part: needs a size; using the game's value", "speed: 7 is outside 0..1; using the game's value 0.5"}},
        {"an unknown key", R"({"colour": "red", "name": "mine"})",
         json::parse(R"({"flag": false, "count": 3, "speed": 0.5, "name": "mine", "part": {"size": 1}})"),
         {"colour: unknown key (the file holds flag, count, speed, name, part); ignored"}},
        {"not JSON at all", "{\"flag\": ", json::parse(kShipped), {"malformed JSON: parse error at line 1"}},
        {"a list instead of an object", "[true]", json::parse(kShipped), {"holds one JSON object; using the game's settings"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Config::reset();
        log::clearCaptured();
        overrideWith(c.text);
        // The same kinds of mistake that throw in a shipped file must not throw in the player's
        // file.
        ASSERT_NO_THROW(Config::checkAll());
        // Compares the whole merged object, so a key that was lost, or an unknown one that slipped
        // in, fails as well as a wrong value.
        EXPECT_EQ(Config::file("test_settings"), c.expected);
        const auto got = warnings();
        // Has to stop the test on a mismatch, because the loop below indexes c.warnings by the
        // position in got.
        ASSERT_EQ(got.size(), c.warnings.size()) << (got.empty() ? "" : got.front());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NE(got[i].find("config/test_settings.json"), std::string::npos) << got[i];
            EXPECT_NE(got[i].find(c.warnings[i]), std::string::npos) << got[i];
        }
    }
}

TEST_F(ConfigFiles, AGetterAskedForAnotherKindAnswersWithTheDefaultAndSaysSoOnce) {
    ship(kShipped);
    // Nine calls ask for the wrong kind, but only three different requests are among them, hence
    // the three warnings expected below. The defaults differ from anything the file could give, so
    // a converted value would be noticed.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Config::getBool("test_settings", "name", true), true);
        EXPECT_EQ(Config::getNumber("test_settings", "flag", 2.0), 2.0);
        EXPECT_EQ(Config::getString("test_settings", "count", "x"), "x");
    }
    EXPECT_EQ(warnings().size(), 3u);
    // An integer in the file also answers a request for a number, here 3 as 3.0. The earlier wrong
    // requests for count and name do not spoil the right ones.
    EXPECT_EQ(Config::getNumber("test_settings", "count", 0), 3.0);
    EXPECT_EQ(Config::getString("test_settings", "name", ""), "shipped");
}

}  // namespace
}  // namespace zel

// Bad files and arguments, end to end through the game binary: every one ends in exit status 2
// and one line on stderr naming the file and the place, never a crash, a hang or a silent start.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

using zel::test::quoted;
using zel::test::runGame;

namespace {

// `depth` objects, each the only child of the one before.
std::string chain(int depth, const std::string& leaf = "") {
    // The two halves grow together and the leaf goes between them, inside the innermost object, so
    // a leaf that adds a key starts with a comma. chain(2) gives {"name": "L0", "children":
    // [{"name": "L1"}]}: the pass for L0 adds nothing to the closing half, because the last brace
    // of the return closes it. The depth must be at least 1.
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += std::string(i ? ", \"children\": [" : "") + "{\"name\": \"L" + std::to_string(i) + "\"";
        close += i ? "}]" : "";
    }
    return open + leaf + close + "}";
}

// Takes objects already joined by commas. Template files have the same outer shape, so the cases
// use it for them too.
std::string scene(const std::string& objects) { return "{\"objects\": [" + objects + "]}"; }

// Puts the component on a child, so that the cases can check for the whole path, Thing/Part, in
// the message and not just a name.
std::string withComponent(const std::string& type, const std::string& fields) {
    return scene("{\"name\": \"Thing\", \"children\": [{\"name\": \"Part\", \"components\": [{\"type\": \"" + type +
                 "\", \"fields\": " + fields + "}]}]}");
}

// The last two members have defaults, so most rows stop after the mentions; a row that needs
// arguments has to fill the FIFO list with {} first.
struct Case {
    std::string name;
    std::map<std::string, std::string> files;  // under the assets folder; build.json lists "Bad"
    std::vector<std::string> mentions;         // each must appear in the one line
    std::vector<std::string> fifos = {};       // made as FIFOs instead of files
    // Goes at the end of the command line; "@/" in it stands for the case's assets folder.
    std::string args = "";
};

// Many rows sit just past a limit or between two of them, so that one particular check has to
// answer. 1e400 is too large for a double, while 1e39 fits a double but not a float.
// 18446744073709551615 is the largest unsigned 64-bit number, so it can be read exactly and fails
// on the layer range; one more no longer fits that type. The 17 MB name is 17825792 characters,
// over the 16777216 allowed.
std::vector<Case> cases() {
    // Runs to 100000 inclusive, which makes 100,001 objects, one more than the limit.
    std::string many;
    for (int i = 0; i <= 100000; ++i) many += i ? ",{}" : "{}";
    // Wraps a 0 in 5,000 pairs of brackets, well past the 1024 levels of JSON nesting allowed.
    std::string deepList = "0";
    for (int i = 0; i < 5000; ++i) deepList = "[" + deepList + "]";
    // Two depth limits are told apart here. Each child object costs two levels of JSON, its list
    // and itself, so 300 children come to about 600, pass the 1024 limit on the text and meet the
    // 256 limit on objects; 20,000 children fail on the text. The template placed deep shows that
    // depths add up: 100 and 200 are each allowed, 300 together are not.
    return {
        // Numbers past the double range, anywhere the game reads JSON.
        {"1e400 in a scene", {{"scenes/Bad.json", withComponent("Camera", "{\"fieldOfView\": 1e400}")}},
         {"Bad.json", "line 1", "1e400", "outside the double range"}},
        {"1e400 in the scene table", {{"scenes/build.json", "{\"scenes\": [\"Bad\"],\n \"x\": -1e400}"}},
         {"build.json", "line 2", "-1e400"}},
        {"1e400 in a template",
         {{"scenes/Bad.json", scene("{\"template\": \"T\"}")}, {"templates/T.json", scene("{\"name\": \"T\", \"layer\": 1E+400}")}},
         {"Bad.json", "T.json", "1E+400"}},
        // Templates and nesting.
        {"a template that includes itself",
         {{"scenes/Bad.json", scene("{\"template\": \"Loop\"}")},
          {"templates/Loop.json", scene("{\"name\": \"Loop\", \"children\": [{\"template\": \"Loop\"}]}")}},
         {"Bad.json", "Loop.json", "Loop/", "include each other: Loop -> Loop"}},
        {"two templates that include each other",
         {{"scenes/Bad.json", scene("{\"template\": \"A\"}")},
          {"templates/A.json", scene("{\"name\": \"A\", \"children\": [{\"template\": \"B\"}]}")},
          {"templates/B.json", scene("{\"name\": \"B\", \"components\": [{\"type\": \"Camera\"}], "
                                     "\"children\": [{\"template\": \"A\"}]}")}},
         {"Bad.json", "include each other: A -> B -> A"}},
        {"children 20,000 deep", {{"scenes/Bad.json", scene(chain(20000))}}, {"Bad.json", "line 1", "deeper than 1024"}},
        {"children 300 deep", {{"scenes/Bad.json", scene(chain(300))}},
         {"Bad.json", "L0/L1/L2/", "L256", "deeper than 256 levels"}},
        {"a deep template placed deep",
         {{"scenes/Bad.json", scene(chain(100, ", \"children\": [{\"template\": \"Deep\"}]"))},
          {"templates/Deep.json", scene(chain(200))}},
         {"Bad.json", "L99", "'Deep' is 200 levels deep", "deeper than 256"}},
        {"a list 5,000 deep in a field", {{"scenes/Bad.json", withComponent("Camera", "{\"rect\": " + deepList + "}")}},
         {"Bad.json", "deeper than 1024"}},
        // Values outside their type's range.
        {"a position of 1e300",
         {{"scenes/Bad.json", scene("{\"name\": \"Far\", \"transform\": {\"position\": [0, 1e300, 0]}}")}},
         {"Bad.json", "Far", "transform.position", "outside the float range"}},
        {"a field of view of 1e39", {{"scenes/Bad.json", withComponent("Camera", "{\"fieldOfView\": 1e39}")}},
         {"Bad.json", "Thing/Part", "Camera.fieldOfView", "outside the float range"}},
        {"a field of view of 500", {{"scenes/Bad.json", withComponent("Camera", "{\"fieldOfView\": 500}")}},
         {"Bad.json", "Thing/Part", "Camera.fieldOfView", "500 is outside 0.01..179"}},
        {"a layer of 2^64", {{"scenes/Bad.json", scene("{\"name\": \"Odd\", \"layer\": 18446744073709551616}")}},
         {"Bad.json", "Odd", "layer"}},
        {"a layer of 2^64 - 1", {{"scenes/Bad.json", scene("{\"name\": \"Odd\", \"layer\": 18446744073709551615}")}},
         {"Bad.json", "Odd", "layer", "outside 0..31"}},
        {"a layer of 32", {{"scenes/Bad.json", scene("{\"name\": \"Odd\", \"layer\": 32}")}}, {"Odd", "outside 0..31"}},
        {"an int field of 1e20", {{"scenes/Bad.json", withComponent("ParticleSystem", "{\"maxParticles\": 1e20}")}},
         {"Bad.json", "Thing/Part", "ParticleSystem.maxParticles", "outside the range"}},
        {"an int field of 2^31", {{"scenes/Bad.json", withComponent("Camera", "{\"cullingMask\": 2147483648}")}},
         {"Camera.cullingMask", "2147483648 is outside the range -2147483648..2147483647"}},
        {"a particle limit past the cap",
         {{"scenes/Bad.json", withComponent("ParticleSystem", "{\"maxParticles\": 1000000}")}},
         {"ParticleSystem.maxParticles", "outside 0..100000"}},
        {"a track piece 1e9 m long",
         {{"scenes/Bad.json", withComponent("TrackBuilder", "{\"pieces\": [{\"type\": \"straight\", \"length\": 1e9}]}")}},
         {"Thing/Part", "TrackBuilder.pieces: [0]: length", "outside 0..5000"}},
        // Shipped settings files keep their description.
        {"a shipped setting of the wrong kind", {{"config/game.json", R"({"touch_controls": "yes"})"}},
         {"config/game.json: touch_controls: expected a bool, got a string"}},
        {"an unknown shipped setting", {{"config/services.json", R"({"check_latency": 0.1, "colour": 1})"}},
         {"config/services.json: unknown key 'colour'"}},
        {"a shipped ad unit's fill rate out of range", {{"config/ads_network.json", R"({"units": {"u": {"fill_rate": 2}}})"}},
         {"config/ads_network.json: units: units.u.fill_rate: expected a number in"}},
        {"a shipped ads list entry of the wrong kind", {{"config/ads.json", R"({"_FloatValues": [{"Name": 5}]})"}},
         {"config/ads.json: _FloatValues: [0]: Name: expected a string"}},
        // Loading limits.
        {"100,001 objects", {{"scenes/Bad.json", scene(many)}}, {"Bad.json", "more than 100000 objects"}},
        {"a 17 MB scene", {{"scenes/Bad.json", scene("{\"name\": \"" + std::string(17u << 20, 'x') + "\"}")}},
         {"Bad.json", "more than the 16777216 allowed"}},
        // Only regular files are read.
        {"a FIFO as the scene", {}, {"Bad.json", "not a regular file"}, {"scenes/Bad.json"}},
        {"a FIFO as a template", {{"scenes/Bad.json", scene("{\"template\": \"Pipe\"}")}},
         {"Bad.json", "Pipe.json", "not a regular file"}, {"templates/Pipe.json"}},
        {"a FIFO as the scenario", {}, {"run.fifo", "not a regular file"}, {"run.fifo"}, "--script @/run.fifo"},
        // The scene table names files under scenes/ only.
        {"a scene name that leaves the folder", {{"scenes/build.json", "{\"scenes\": [\"../Bad\"]}"}},
         {"build.json", "'../Bad' is not a scene name"}},
        // The levels table is checked before the first scene loads.
        {"a levels table naming a flag the progress store lacks",
         {{"levels.json", R"({"levels": [{"scene": "Bad", "reward": 1, "unlock_flag": "level9", "specs": "standard", "tile": {"label": "1"}}]})"}},
         {"levels.json", "levels[0]", "unlock_flag"}},
        // The message stays one line whatever the file's names hold.
        {"a name holding a newline", {{"scenes/Bad.json", scene("{\"name\": \"two\\nlines\", \"colour\": 1}")}},
         {"two\\x0alines", "unknown key 'colour'"}},
        // Arguments.
        {"an empty scene name", {}, {"--scene needs a value, got an empty one"}, {}, "--scene ''"},
        {"an option where a value belongs", {}, {"--scene needs a value before --headless"}, {}, "--scene --headless"},
        {"an empty data folder", {}, {"--data-dir needs a value"}, {}, "--data-dir ''"},
    };
}

TEST(BadInput, EachEndsInOneLineAndStatusTwo) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // New folders for each case, so that no file or saved data from one case reaches the next.
        zel::test::TempDir assets, data;
        // The file streams below do not create folders, so the ones the cases write into have to
        // exist.
        std::filesystem::create_directories(assets / "scenes");
        std::filesystem::create_directories(assets / "templates");
        std::filesystem::create_directories(assets / "config");
        // A sound scene table and scene, so that a case which changes only a settings file or an
        // argument has that as its single fault.
        std::map<std::string, std::string> files = {{"scenes/build.json", "{\"scenes\": [\"Bad\"]}"},
                                                    {"scenes/Bad.json", scene("{\"name\": \"Fine\"}")}};
        // Assigning by path lets a case replace either default file as well as add its own.
        for (const auto& [path, text] : c.files) files[path] = text;
        // Clears the default scene out of the way when a FIFO takes its place, since mkfifo()
        // fails on a path that exists.
        for (const std::string& f : c.fifos) files.erase(f);
        for (const auto& [path, text] : files) std::ofstream(assets / path) << text;
        // Nothing ever opens these for writing, so a game that simply opened one to read would
        // wait for good; it has to look at the kind of file first.
        for (const std::string& f : c.fifos) ASSERT_EQ(::mkfifo((assets / f).c_str(), 0600), 0) << f;

        std::string args = c.args;
        // Searches again after each replacement until none is left: "--script @/run.fifo" becomes
        // --script with the full path of run.fifo in the assets folder.
        for (size_t at; (at = args.find("@/")) != std::string::npos;) args.replace(at, 2, assets.path.string() + "/");
        // The case's arguments come last, so the empty --data-dir follows a good one and must
        // still be refused.
        auto run = runGame("--assets " + quoted(assets.path.string()) + " --data-dir " + quoted(data.path.string()) +
                           " --seconds 1 " + args);
        EXPECT_EQ(run.status, 2);
        const std::string& err = run.stderrText;
        // rfind() with position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(err.rfind("zelvaro: ", 0), 0u) << err.substr(0, 300);
        const size_t newline = err.find('\n');
        // Without a newline this is the whole text, as substr() takes npos to mean up to the end.
        const std::string line = err.substr(0, newline);
        for (const std::string& m : c.mentions) EXPECT_NE(line.find(m), std::string::npos) << "lacks " << m << ": " << line.substr(0, 300);
        // The line alone says what was wrong; argument errors add the usage after it.
        const std::string after = newline == std::string::npos ? "" : err.substr(newline + 1);
        // Sorts the cases by their arguments. None, or a --script naming a bad file, means a file
        // is at fault and nothing may follow the line; the others are wrong arguments, where the
        // usage text must come next.
        if (c.args.rfind("--script", 0) == 0 || c.args.empty()) EXPECT_EQ(after, "") << after.substr(0, 300);
        else EXPECT_EQ(after.rfind("usage: zelvaro", 0), 0u) << after.substr(0, 300);
        EXPECT_TRUE(run.report.is_null()) << "a report was written";
    }
}

TEST(BadInput, HelpAndVersionAnswerAndExitZero) {
    for (const std::string arg : {"--help", "-h", "--version", "--bogus --help"}) {
        SCOPED_TRACE(arg);
        zel::test::TempDir out;
        // Standard error is joined to standard output after that is sent to the file, so the file
        // gets both streams, whichever one the text is written to.
        const std::string cmd = quoted(ZEL_BINARY) + " " + arg + " > " + quoted((out / "out").string()) + " 2>&1";
        // std::system() returns a wait status, not the exit code, hence WEXITSTATUS below.
        const int raw = std::system(cmd.c_str());
        std::ifstream in(out / "out");
        // The empty braces make the end-of-stream iterator, so the whole file is read, newlines
        // included.
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (arg == "--bogus --help") {
            // An error before the question still counts.
            EXPECT_EQ(WEXITSTATUS(raw), 2);
            // One prefix covers both lines, the error first and the usage straight after it.
            EXPECT_EQ(text.rfind("zelvaro: unknown argument '--bogus'\nusage: zelvaro", 0), 0u) << text;
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(raw), 0);
        // Fixes only the major version, so minor releases pass and a 2.x would need a change here.
        if (arg == "--version") EXPECT_EQ(text.rfind("zelvaro 1.", 0), 0u) << text;
        else EXPECT_EQ(text.rfind("usage: zelvaro", 0), 0u) << text;
    }
}

}  // namespace

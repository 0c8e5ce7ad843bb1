// Bad track descriptions, end to end through the game binary: every number past its range and
// every level past one of its bounds ends in exit status 2 and one line naming the file, the
// object and the field; a level at the bounds loads. Each run is held to a memory cap and a
// time-out, so that a bound that stops holding fails here instead of taking the machine.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using zel::test::quoted;
using zel::test::runGame;

namespace {

namespace fs = std::filesystem;

// Builds one-scene assets folders around a TrackBuilder and runs the game on each, under the same
// limits. The helpers write JSON text for long lists of pieces, props and template objects,
// cases() pairs that text with the words the error line must hold, and the test puts it into a
// scene called Bad. A case with nothing to mention is expected to load. The sizes are chosen so
// that a case goes past one bound while staying inside the others, so changing a bound in the game
// can shift which message a case gets.
const zel::test::RunLimits kLimits{1024, 60};

// `n` copies of `item`, as a JSON list.
std::string times(int n, const std::string& item) {
    // A comma goes before each item but the first, so the list stays valid JSON; n of 0 gives [].
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out + "]";
}

std::string straights(int n, double length) {
    // std::to_string() writes six decimals, so 40 becomes 40.000000, which JSON reads as the same
    // length.
    return times(n, "{\"type\": \"straight\", \"length\": " + std::to_string(length) + "}");
}

// A template of `children` + 1 objects.
std::string manyObjects(int children) {
    // The parent counts too: manyObjects(499) is 500 objects and manyObjects(0) just one.
    return "{\"objects\": [{\"name\": \"Many\", \"children\": " + times(children, "{\"name\": \"Part\"}") + "}]}";
}

// Tight banked curves turning to and fro: the most cross-sections a length of road can take.
std::string tightCurves(int n) {
    // Each piece is ten full turns at a radius of 7 m, about 440 m of road. 45 of them come to
    // some 19,800 m, just under the 20,000 m allowed, so the triangle count is the bound that
    // gives way. Odd pieces turn the other way.
    std::string out = "[";
    for (int i = 0; i < n; ++i)
        out += std::string(i ? "," : "") + "{\"type\": \"curve\", \"radius\": 7, \"angle\": " + (i % 2 ? "-3600" : "3600") +
               ", \"bank\": 45}";
    return out + "]";
}

struct Case {
    std::string name;
    std::string fields;                 // the TrackBuilder's, a JSON object's inside
    std::vector<std::string> mentions;  // empty: the level loads
    // Keyed by template name without .json. An entry for test/Many replaces the default the test
    // writes.
    std::map<std::string, std::string> templates = {};
};

// How the bounds are kept apart: 501 pieces of 10 m are only 5,010 m of road, and 5 pieces of
// 4,008 m are over the total but each under the 5,000 m for one piece. Props every 0.5 m from 0 to
// 20,000 m make 40,001 copies, of one object each so that the object limit stays out of it. A
// 500-object template every metre along 400 m makes about 200,000 objects from only some 400
// copies.
std::vector<Case> cases() {
    // A sound 400 m straight, for the cases whose fault lies in some other field.
    const std::string road = "\"pieces\": " + straights(1, 400);
    return {
        // Ranges of single numbers.
        {"a track 1 m wide", "\"width\": 1, " + road, {"TrackBuilder.width", "1 is outside 4..40"}},
        {"a piece 2 m wide",
         "\"pieces\": [{\"type\": \"straight\", \"length\": 50}, {\"type\": \"narrow\", \"length\": 50, \"width\": 2}]",
         {"TrackBuilder.pieces: [1]: width: 2 m is narrower than the 4 m a car needs"}},
        {"a bank of 80", "\"pieces\": [{\"type\": \"curve\", \"radius\": 40, \"angle\": 90, \"bank\": 80}]",
         {"pieces: [0]: bank: 80 is outside -45..45"}},
        {"kerbs 5", "\"pieces\": [{\"type\": \"straight\", \"length\": 50, \"kerbs\": 5}]", {"kerbs: 5 is outside -1..1"}},
        {"a curve 6 km round", "\"pieces\": [{\"type\": \"curve\", \"radius\": 2000, \"angle\": 180}]",
         {"pieces: [0]: angle: the piece is 6283.19 m long, more than the 5000 m"}},
        {"a wall", "\"pieces\": [{\"type\": \"slope\", \"length\": 10, \"rise\": 30}]",
         {"pieces: [0]: rise: 30 m over 10 m is steeper than one in one"}},
        {"a driving line off the road", "\"pieces\": [{\"type\": \"straight\", \"length\": 50, \"line\": 8}]",
         {"pieces: [0]: line: 8 m from the centre is off a road 12 m wide"}},
        {"a marker before the start", road + ", \"checkpoints\": [{\"distance\": -5}]", {"checkpoints: [0]: distance", "outside 0..20000"}},
        {"a prop turned 1e30 degrees", road + ", \"props\": [{\"template\": \"test/Many\", \"distance\": 20, \"yaw\": 1e30}]",
         {"props: [0]: yaw", "outside -360..360"}},
        {"a prop every 0.1 m", road + ", \"props\": [{\"template\": \"test/Many\", \"distance\": 20, \"every\": 0.1}]",
         {"props: [0]: every: 0.1 m is less than the 0.5 m"}},
        {"checkpoints every metre", road + ", \"checkpointSpacing\": 1", {"TrackBuilder.checkpointSpacing: 1 m is closer than the 10 m"}},
        {"fall volumes 1e6 m aside", road + ", \"boundsMargin\": 1e6", {"TrackBuilder.boundsMargin", "outside 0..200"}},
        {"pillars every 0.1 m", road + ", \"pillarSpacing\": 0.1", {"TrackBuilder.pillarSpacing", "outside 4..1000"}},
        {"a ground 100 km down", road + ", \"groundHeight\": -1e5", {"TrackBuilder.groundHeight", "outside -2000..0"}},
        // No road.
        {"no pieces", "\"pieces\": []", {"TrackBuilder.pieces: no road to drive on"}},
        {"only gaps", "\"pieces\": [{\"type\": \"gap\", \"length\": 10}, {\"type\": \"gap\", \"length\": 10}]",
         {"TrackBuilder.pieces: no road to drive on"}},
        {"every piece skipped", "\"pieces\": [{\"type\": \"loop\", \"length\": 50}]",
         {"no road to drive on (every piece was skipped: piece 0 (loop): unknown type"}},
        {"a start over a gap",
         "\"startDistance\": 15, \"pieces\": [{\"type\": \"straight\", \"length\": 10}, {\"type\": \"gap\", \"length\": 20}, "
         "{\"type\": \"straight\", \"length\": 100}]",
         {"TrackBuilder.startDistance: 15 m is not on the road"}},
        {"a start past the finish", "\"startDistance\": 90, \"pieces\": " + straights(1, 100),
         {"TrackBuilder.startDistance: 90 m is not on the road before the finish (at 75 m)"}},
        // The level's bounds, and the level just inside them.
        {"500 pieces and 20,000 m of road", "\"pieces\": " + straights(500, 40), {}},
        {"501 pieces", "\"pieces\": " + straights(501, 10), {"TrackBuilder.pieces: 501 pieces, more than the 500"}},
        {"20,040 m of road", "\"pieces\": " + straights(5, 4008), {"the road is 20040 m long, more than the 20000 m"}},
        {"1,001 checkpoints", road + ", \"checkpoints\": " + times(1001, "{\"distance\": 20}"),
         {"TrackBuilder.checkpoints: 1001 checkpoints, more than the 1000"}},
        {"1,001 props", road + ", \"props\": " + times(1001, "{\"template\": \"test/Many\", \"distance\": 20}"),
         {"TrackBuilder.props: 1001 props, more than the 1000"}},
        {"40,001 prop copies", "\"pieces\": " + straights(5, 4000) + ", \"props\": [{\"template\": \"test/Many\", \"every\": 0.5, \"until\": 20000}]",
         {"TrackBuilder.props: more than the 40000 copies"}, {{"test/Many", manyObjects(0)}}},
        {"100,000 objects from props", road + ", \"props\": [{\"template\": \"test/Many\", \"every\": 1}]",
         {"TrackBuilder.props: the copies would make more than the 100000 objects"}, {{"test/Many", manyObjects(499)}}},
        {"1.2 million triangles", "\"pieces\": " + tightCurves(45),
         {"Bad.json: Track: TrackBuilder: the road would take 1244134 triangles, more than the 1000000"}},
    };
}

TEST(BadLevel, EachEndsInOneLineAndStatusTwoAndTheBoundsLoad) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        zel::test::TempDir assets, data;
        // The game's own assets, but for the scene table and the one scene under test.
        for (const auto& entry : fs::directory_iterator(ZEL_SOURCE_ASSETS)) {
            const std::string name = entry.path().filename().string();
            // Scenes and templates are left out because the test writes into them, and through a
            // link those files would land in the shipped assets.
            if (name != "scenes" && name != "templates") fs::create_directory_symlink(entry.path(), assets / name);
        }
        fs::create_directories(assets / "scenes");
        // Made before the templates are linked one by one, so the shipped folder must have no
        // entry called test: create_symlink() throws if the name is taken.
        fs::create_directories(assets / "templates" / "test");
        for (const auto& entry : fs::directory_iterator(fs::path(ZEL_SOURCE_ASSETS) / "templates"))
            fs::create_symlink(entry.path(), assets.path / "templates" / entry.path().filename());
        // Three objects, a parent and two parts, for the cases that use the template without
        // caring about its size.
        std::map<std::string, std::string> templates = {{"test/Many", manyObjects(2)}};
        for (const auto& [name, text] : c.templates) templates[name] = text;
        for (const auto& [name, text] : templates) std::ofstream(assets.path / "templates" / (name + ".json")) << text;
        // Lists no scene but Bad, so the game starts on the level under test without a --scene
        // argument.
        std::ofstream(assets / "scenes/build.json") << "{\"scenes\": [\"Bad\"]}";
        // The case's fields follow "ground" and a comma inside the same object, so they must not
        // be empty or start with a comma.
        std::ofstream(assets / "scenes/Bad.json")
            << "{\"objects\": [{\"name\": \"Track\", \"components\": [{\"type\": \"TrackBuilder\", \"fields\": {\"ground\": \"none\", "
            << c.fields << "}}]}]}";

        auto run = runGame("--data-dir " + quoted(data.path.string()) + " --seconds 0.5", "", assets.path, kLimits);
        // Exit status 0 alone would not show a sound track, so the report's count of track errors
        // has to be 0 as well.
        if (c.mentions.empty()) {
            EXPECT_EQ(run.status, 0) << run.stderrText.substr(0, 300);
            EXPECT_EQ(run.report["track"]["errors"], 0);
            continue;
        }
        EXPECT_EQ(run.status, 2) << run.stderrText.substr(0, 300);
        const std::string& err = run.stderrText;
        const std::string line = err.substr(0, err.find('\n'));
        // The one extra character is the newline. Output with a second line, with no newline or
        // with nothing at all fails.
        EXPECT_EQ(err.size(), line.size() + 1) << "more than one line: " << err.substr(0, 300);
        for (const std::string& m : std::vector<std::string>{"zelvaro: ", "Bad.json: ", "Track"}) EXPECT_NE(line.find(m), std::string::npos) << line;
        for (const std::string& m : c.mentions) EXPECT_NE(line.find(m), std::string::npos) << "lacks " << m << ": " << line;
        // A refused level must end the run without a report, so a script reading reports cannot
        // take it for a finished one.
        EXPECT_TRUE(run.report.is_null()) << "a report was written";
    }
}

}  // namespace

// Bad car files, end to end through the game binary: a car given figures it cannot be driven on
// stops the level that lists it, in one line naming the car file, the car and the field, instead
// of a car that sits on the start line. Each case adds one override to a shipped car.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using zel::test::quoted;
using zel::test::runGame;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the game once for each faulty car and checks its exit status and its single line of error
// text. The test builds a temporary assets folder out of symlinks to the shipped one, with a real,
// altered Car3.json in it, then starts a level with that car. A case is an override in JSON plus
// the pieces of text the error line must hold. The expected texts quote limits and shipped
// figures, such as six gears, so they change along with those.
struct Case {
    std::string name;
    json override;  // appended to Car3's overrides
    std::vector<std::string> mentions;
};

// Gives no path, unlike onWheel(). The doubled braces at the calls matter: nlohmann::json makes an
// object of a list of pairs that start with a string, while a lone {"mass", 0} would be an array.
json controller(json fields) { return {{"type", "TorqCarControllerV2"}, {"fields", std::move(fields)}}; }
// Spoils the front left wheel alone, so one bad wheel out of the set has to be enough to stop the
// level.
json onWheel(const std::string& type, json fields) {
    return {{"path", "Wheel Colliders/FL"}, {"type", type}, {"fields", std::move(fields)}};
}

std::vector<Case> cases() {
    // A curve of two points, (0, 0) and (100, 0): well formed, but zero all along. Six of them
    // match totalGears, so the count is right and the missing torque is what gets reported.
    const json flat = json::array({json::array({0, 0}), json::array({100, 0})});
    return {
        {"no mass", {{"type", "Rigidbody"}, {"fields", {{"mass", 0}}}}, {"Rigidbody.mass: 0 is outside 0.001..10000000"}},
        {"a centre of mass ahead of the car", {{"path", "COM"}, {"transform", {{"position", {0, 0.3, 9}}}}},
         {"TorqCarControllerV2.COM: the centre of mass at (0, 0.3, 9) lies outside the wheels"}},
        {"a suspension that reaches below", onWheel("WheelCollider", {{"suspensionDistance", -1}}),
         {"Wheel Colliders/FL", "WheelCollider.suspensionDistance: -1 is outside 0..10"}},
        {"a spring pulling the wrong way", onWheel("WheelCollider", {{"suspensionSpring", {{"spring", -5}}}}),
         {"WheelCollider.suspensionSpring: spring: -5 is outside 0..100000000"}},
        {"a damper of 1e9", onWheel("WheelCollider", {{"suspensionSpring", {{"damper", 1e9}}}}),
         {"suspensionSpring: damper: 1000000000.0 is outside 0..10000000"}},
        {"wheels of no size", {{"type", "CarBodyMesh"}, {"fields", {{"wheelRadius", 0}}}}, {"CarBodyMesh.wheelRadius: 0 is outside 0.05..3"}},
        {"wheels 5 m wide", {{"type", "CarBodyMesh"}, {"fields", {{"wheelWidth", 5}}}}, {"CarBodyMesh.wheelWidth: 5 is outside 0.02..2"}},
        {"an engine without torque", controller({{"engineTorque", 0}}),
         {"TorqCarControllerV2.engineTorque: 0: an engine without torque moves no car"}},
        {"too few gear speeds", controller({{"gearSpeed", {20, 38, 55}}}),
         {"TorqCarControllerV2.gearSpeed: holds 3 entries, totalGears is 6"}},
        {"gear speeds falling", controller({{"gearSpeed", {20, 38, 30, 72, 88, 104}}}),
         {"TorqCarControllerV2.gearSpeed[2]: 30 is not above the gear below it (38)"}},
        {"a gear without torque",
         controller({{"engineTorqueCurve", {flat, flat, flat, flat, flat, flat}}}),
         {"TorqCarControllerV2.engineTorqueCurve[0]: gives no torque at any speed"}},
        {"no gears", controller({{"totalGears", 0}}), {"TorqCarControllerV2.totalGears: 0 is outside 1..20"}},
        {"a rev range upside down", controller({{"maxEngineRPM", 500}}),
         {"TorqCarControllerV2.maxEngineRPM: 500 is not above minEngineRPM 1000"}},
        {"no top speed", controller({{"maxspeed", 0}}), {"TorqCarControllerV2.maxspeed: 0: the car could never move"}},
        {"a wheel missing", controller({{"RearRightWheelCollider", nullptr}}),
         {"TorqCarControllerV2.RearRightWheelCollider: is not set"}},
    };
}

TEST(BadCar, EachStopsTheLevelInOneLineNamingTheCarFileAndField) {
    const fs::path shipped = fs::path(ZEL_SOURCE_ASSETS) / "templates" / "cars" / "Car3.json";
    // Parsed once and copied for each case below, so that overrides do not pile up from case to
    // case.
    const json car = json::parse(std::ifstream(shipped));
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        zel::test::TempDir assets, data;
        // The game's own assets with one car file changed.
        for (const auto& entry : fs::directory_iterator(ZEL_SOURCE_ASSETS))
            if (entry.path().filename() != "templates") fs::create_directory_symlink(entry.path(), assets / entry.path().filename().string());
        // Real folders, not links: writing Car3.json through a linked folder would change the
        // shipped car.
        fs::create_directories(assets.path / "templates" / "cars");
        for (const auto& entry : fs::directory_iterator(fs::path(ZEL_SOURCE_ASSETS) / "templates"))
            if (entry.path().filename() != "cars") fs::create_symlink(entry.path(), assets.path / "templates" / entry.path().filename());
        // Car3.json must stay out of the links, as the write below would follow its link into the
        // shipped file.
        for (const auto& entry : fs::directory_iterator(shipped.parent_path()))
            if (entry.path().filename() != "Car3.json") fs::create_symlink(entry.path(), assets.path / "templates" / "cars" / entry.path().filename());
        json broken = car;
        broken["objects"][0]["overrides"].push_back(c.override);
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the game starts.
        std::ofstream(assets.path / "templates" / "cars" / "Car3.json") << broken.dump(1);

        auto run = runGame("--data-dir " + quoted(data.path.string()) + " --scene Level1 --car 3 --seconds 1", "", assets.path,
                           {1024, 60});
        EXPECT_EQ(run.status, 2) << run.stderrText.substr(0, 300);
        const std::string& err = run.stderrText;
        const std::string line = err.substr(0, err.find('\n'));
        // Holds for exactly one line ended by a newline. Empty output fails, and so does a line
        // without its newline, since the line is then the whole text and the sizes are equal.
        EXPECT_EQ(err.size(), line.size() + 1) << "more than one line: " << err.substr(0, 300);
        for (const std::string& m : std::vector<std::string>{"zelvaro: ", "Car3.json: ", "Car3"})
            EXPECT_NE(line.find(m), std::string::npos) << line;
        for (const std::string& m : c.mentions) EXPECT_NE(line.find(m), std::string::npos) << "lacks " << m << ": " << line;
    }
}

}  // namespace

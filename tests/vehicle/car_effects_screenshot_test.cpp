// The car's effects as the chase camera sees them on the test track: sparks against a wall, skid
// marks after a handbrake turn, a jump off the ramp, a fast straight. Every run is the same
// (headless frames), drawn through the offscreen driver; with ZEL_SHOT_DIR set the pictures are
// written there at 1280 × 720 to be looked at.
#include "../platform/render/gl_fixture.h"

#include "platform/core/assets.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_manager.h"
#include "vehicle/TorqCarControllerV2.h"
#include "vehicle/TorqSkidmarks.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace zel {
namespace {

class ScreenshotEffects : public ::testing::Test {
protected:
    void SetUp() override {
        pause_ = std::make_unique<test::DriverLeakPause>();
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        const char* dir = std::getenv("ZEL_SHOT_DIR");
        if (dir) shotDir_ = dir;
        savedQuality_ = QualitySettings::GetQualityLevel();
        QualitySettings::SetQualityLevel(2);
        WindowSettings s;
        s.width = shotDir_.empty() ? 320 : 1280;
        s.height = shotDir_.empty() ? 180 : 720;
        s.vsync = false;
        s.context = test::contextKindUnderTest();
        std::string why;
        if (!pres_.open(s, why)) GTEST_SKIP() << "no GL context: " << why;
        setAssetsDir(ZEL_SOURCE_ASSETS);
        w.service<SceneManager>().loadBuildTable();
        w.service<SceneManager>().loadNow("TestTrack");
        car = w.findObjectOfType<TorqCarControllerV2>();
        ASSERT_TRUE(car);
    }
    void TearDown() override {
        pres_.close();
        QualitySettings::SetQualityLevel(savedQuality_);
        Screen::setSize(1280, 720);
        pause_.reset();
    }
    void key(const char* name, bool down) { w.service<InputSystem>().setKey(name, down); }
    // Frames until `done` holds (at most `limit`); false when it never did.
    bool until(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            runHeadlessFrames(w, 1);
            if (done()) return true;
        }
        return false;
    }
    test::Frame shot(const std::string& name) {
        pres_.render(w);
        test::Frame f;
        EXPECT_TRUE(pres_.readFrame(f.rgba, f.width, f.height));
        std::string why;
        if (!shotDir_.empty()) {
            EXPECT_TRUE(writePng(shotDir_ + "/" + name + ".png", f.rgba, f.width, f.height, why)) << why;
        }
        return f;
    }
    // Straight along +z at `speed` metres a second.
    void placeCar(Vector3 at, float speed) {
        car->transform().setPosition(at);
        car->transform().setRotation(quat::identity());
        car->rigid->setVelocity({0, 0, speed});
        car->rigid->setAngularVelocity(vec::zero);
    }

    World w;
    TorqCarControllerV2* car = nullptr;
    std::unique_ptr<test::DriverLeakPause> pause_;
    WindowPresentation pres_;
    std::string shotDir_;
    int savedQuality_ = 3;
};

int glowing(const test::Frame& f) {
    // Spark colours (orange to yellow, added over the scene) nowhere else in this view.
    return f.count(0, 0, f.width, f.height, [](test::Pixel p) { return p.r > 235 && p.g > 190; });
}

TEST_F(ScreenshotEffects, SparksFlyWhereTheCarHitsAWall) {
    // Struck at a slant, the sparks fly out at the car's side where the camera sees them.
    auto& wall = w.createObject("Wall");
    wall.transform().setPosition({4, 1.5f, 70});
    wall.transform().setEulerAngles({0, 35, 0});
    wall.transform().setLocalScale({30, 3, 1});
    wall.AddComponent<BoxCollider>();
    wall.AddComponent<MeshFilter>().setPrimitive("box");
    wall.AddComponent<MeshRenderer>().material.color = {0.73f, 0.71f, 0.67f, 1};
    key("up", true);
    const test::Frame before = shot("before_wall");
    auto sparking = [&] {
        for (auto& s : car->contactSparkeList)
            if (s && s->IsAlive()) return true;
        return false;
    };
    ASSERT_TRUE(until(sparking, 60 * 20));
    runHeadlessFrames(w, 8);
    const test::Frame f = shot("sparks_against_a_wall");
    EXPECT_GT(glowing(f), glowing(before) + (shotDir_.empty() ? 3 : 40));
}

TEST_F(ScreenshotEffects, SkidMarksAfterAHandbrakeTurnAJumpAndSpeed) {
    auto* marks = w.findObjectOfType<TorqSkidmarks>();
    ASSERT_TRUE(marks);
    key("up", true);
    runHeadlessFrames(w, 60 * 14);
    shot("chase_view_at_speed");
    EXPECT_GT(car->speed, 90.f);
    key("up", false);
    key("space", true);
    key("left", true);
    runHeadlessFrames(w, 90);
    key("space", false);
    key("left", false);
    runHeadlessFrames(w, 40);
    shot("skid_marks_after_a_handbrake_turn");
    EXPECT_GT(marks->sectionCount(), 30);

    // Off the ramp (x 16 … 24, z 200 … 220, 3 m high) at speed.
    placeCar({20, 0.05f, 140}, 25);
    key("up", true);
    ASSERT_TRUE(until([&] { return car->transform().position().z > 224; }, 60 * 10));
    runHeadlessFrames(w, 12);
    shot("a_jump");
    EXPECT_GT(car->transform().position().y, 2.f);
}

}  // namespace
}  // namespace zel

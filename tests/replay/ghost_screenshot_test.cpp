// The ghost car in a window: in a level with a stored best run a translucent car shows where the
// best run was, in one draw call, and it follows the run; with the setting off, or a stored run of
// another track, there is none.
#include "platform/render/gl_fixture.h"

#include "autodrive/TorqAICarController.h"
#include "data/best_times.h"
#include "data/data_utility.h"
#include "gameplay/Game_Manager.h"
#include "garage/Store_Manager.h"
#include "platform/core/assets.h"
#include "platform/render/camera.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/atomic_file.h"
#include "platform/store/prefs.h"
#include "replay/GhostCar.h"
#include "replay/replay_file.h"

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace zel {
namespace {

namespace fs = std::filesystem;

void resetLevel() {
    Game_Manager::instance.reset();
    data_utility::instance.reset();
    Store_Manager::current_vehicle_no = 0;
    Prefs::instance().DeleteAll();
}

class ScreenshotGhost : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        if (IsSkipped()) return;
        dir_ = fs::temp_directory_path() / ("zelvaro-ghost-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        savedData_ = persistentDataPath();
        setAssetsDir(ZEL_SOURCE_ASSETS);
        setPersistentDataPath(dir_);
        resetLevel();
        // The best run: Level1 driven to the finish by the computer driver with car 2.
        World w;
        Store_Manager::current_vehicle_no = 2;
        w.service<SceneManager>().loadBuildTable();
        w.service<SceneManager>().loadNow("Level1");
        for (int f = 0; f < 80 * 60 && !(Game_Manager::instance && Game_Manager::instance->isComplete); ++f) {
            TorqAICarController::onTheLevelsCar();
            runHeadlessFrames(w, 1);
        }
        runHeadlessFrames(w, 2);
        resetLevel();
    }
    void TearDown() override {
        if (!dir_.empty()) {
            setPersistentDataPath(savedData_);
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
        resetLevel();
        test::GlTest::TearDown();
    }
    fs::path replayFile() const { return dir_ / "replays" / "Level1.zrp"; }
    fs::path dir_, savedData_;
};

TEST_F(ScreenshotGhost, AStoredBestRunDrivesTranslucentlyInOneDrawCall) {
    ASSERT_TRUE(fs::exists(replayFile()));
    // The player stands at the start with car 0 while the ghost of car 2 drives off.
    World w;
    w.service<SceneManager>().loadBuildTable();
    w.service<SceneManager>().loadNow("Level1");
    draw(w, 4 * 60);
    GhostCar* g = w.findObjectOfType<GhostCar>();
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->loaded()) << g->whyNot();
    EXPECT_TRUE(g->shown());
    EXPECT_GT(g->clock(), 3.5f);
    GameObject* ghost = w.find("GhostCar");
    ASSERT_TRUE(ghost);
    // On the recorded pose, ahead of the player who has not moved.
    EXPECT_LT(glm::length(ghost->transform().position() - g->run().poseAt(g->clock()).position), 0.05f);
    ASSERT_TRUE(g->aheadMetres());
    EXPECT_GT(*g->aheadMetres(), 10.f);

    // The player's car, which the chase camera looks over, out of the picture (no frame runs).
    Game_Manager::instance->current_car->SetActive(false);
    pres_.render(w);
    const int withCalls = pres_.stats().drawCalls;
    test::Frame with;
    ASSERT_TRUE(pres_.readFrame(with.rgba, with.width, with.height));
    ghost->SetActive(false);
    pres_.render(w);
    const int withoutCalls = pres_.stats().drawCalls;
    test::Frame without;
    ASSERT_TRUE(pres_.readFrame(without.rgba, without.width, without.height));
    ghost->SetActive(true);
    EXPECT_EQ(withCalls, withoutCalls + 1);

    // The pixels that change are where the ghost stands on screen.
    Camera* cam = Camera::main();
    ASSERT_TRUE(cam);
    const Vector3 s = cam->WorldToViewportPoint(ghost->transform().position() + Vector3(0, 0.7f, 0));
    ASSERT_GT(s.z, 0.f);
    const int cx = static_cast<int>(s.x * kWidth), cy = static_cast<int>(s.y * kHeight);
    int changed = 0, near = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const test::Pixel a = with.atUp(x, y), b = without.atUp(x, y);
            const int d = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            if (d < 24) continue;
            ++changed;
            if (std::abs(x - cx) < 40 && std::abs(y - cy) < 30) ++near;
        }
    }
    EXPECT_GT(changed, 30) << "the ghost is too small to see";
    EXPECT_GT(near, changed * 3 / 4) << "changed pixels away from the ghost (" << cx << ", " << cy << ")";
    if (const char* keep = std::getenv("ZEL_KEEP_SHOTS")) {
        std::string why;
        pres_.screenshot((fs::path(keep) / "ghost.png").string(), why);
    }
}

TEST_F(ScreenshotGhost, NoGhostWhenSwitchedOffOrRecordedOnAnotherTrack) {
    ASSERT_TRUE(fs::exists(replayFile()));
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"switched off", [] { Prefs::instance().SetInt("GhostCar", 0); }, "switched off"},
        {"another track", [&] {
             auto bytes = readWholeFile(replayFile());
             replay::Replay r;
             std::string why;
             ASSERT_TRUE(bytes && replay::decode(*bytes, r, why)) << why;
             r.trackHash ^= 1;
             ASSERT_TRUE(replaceFileAtomically(replayFile(), replay::encode(r)));
         }, "another track"},
        {"damaged", [&] {
             auto bytes = readWholeFile(replayFile());
             ASSERT_TRUE(bytes);
             (*bytes)[bytes->size() / 2] ^= 0x55;
             ASSERT_TRUE(replaceFileAtomically(replayFile(), *bytes));
         }, "unreadable: damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        World w;
        w.service<SceneManager>().loadBuildTable();
        w.service<SceneManager>().loadNow("Level1");
        draw(w, 60);
        GhostCar* g = w.findObjectOfType<GhostCar>();
        ASSERT_TRUE(g);
        EXPECT_FALSE(g->loaded());
        EXPECT_EQ(g->whyNot().rfind(c.why, 0), 0u) << g->whyNot();
        EXPECT_FALSE(w.find("GhostCar"));
        resetLevel();
    }
}

}  // namespace
}  // namespace zel

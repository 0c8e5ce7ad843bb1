// The computer driver: the speeds it plans from the road, a drive to the finish over turns and a
// jump on a hand-made track, the way back after a fall in a real level, and --autodrive end to end.
#include "e2e/run_game.h"
#include "gameplay/Game_Manager.h"
#include "garage/Store_Manager.h"
#include "platform/app/frame.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/templates.h"
#include "track/track_world.h"
#include "autodrive/TorqAICarController.h"
#include "vehicle/TorqCarControllerV2.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zel {
namespace {

using test::curve;
using test::piece;

std::vector<TrackPiece> turnsAndAJump() {
    return {piece("straight", 90), curve(35, 90, 6), piece("straight", 110),
            piece("ramp", 14, [](TrackPiece& p) { p.rise = 1.4f; }), piece("gap", 10, [](TrackPiece& p) { p.rise = -2.5f; }),
            piece("straight", 80), curve(60, -120, 5), piece("straight", 90)};
}

struct DrivenTrack : test::TrackWorld {
    TorqCarControllerV2* car = nullptr;
    TorqAICarController* ai = nullptr;
    DrivenTrack() : TrackWorld(turnsAndAJump()) {
        GameObject* tpl = LoadTemplate("Car");
        if (!tpl) return;
        track::TrackSample x = layout().at(track->startDistance);
        GameObject& go = Instantiate(*tpl, x.centre + Vector3(0, 0.1f, 0), quat::identity());
        car = go.GetComponent<TorqCarControllerV2>();
        ai = &go.AddComponent<TorqAICarController>();
    }
};

TEST(AiDriver, PlansToSlowForTurnsAndToBeFastAtJumps) {
    DrivenTrack t;
    ASSERT_TRUE(t.car && t.ai);
    runHeadlessFrames(t.w, 2);
    const auto& L = t.layout();
    const float top = t.car->maxspeed / 3.f;
    // In the middle of the 35 m turn: what the grip allows there, well below the car's top speed.
    float mid = (L.pieceStart[1] + L.pieceEnd[1]) * 0.5f;
    EXPECT_NEAR(t.ai->plannedSpeed(mid), std::sqrt(t.ai->lateralGrip * 35.f), 0.6f);
    // Braking begins before the turn, not in it.
    float before = t.ai->plannedSpeed(L.pieceStart[1] - 20.f);
    EXPECT_GT(before, t.ai->plannedSpeed(mid));
    EXPECT_LT(before, std::sqrt(t.ai->plannedSpeed(mid) * t.ai->plannedSpeed(mid) + 2 * t.ai->braking * 20.f) + 0.5f);
    // At the lip it means to fly fast enough to land past the gap.
    ASSERT_EQ(L.gaps.size(), 1u);
    float need = L.gaps[0].jumpSpeed * t.ai->jumpMargin;
    EXPECT_GE(t.ai->plannedSpeed(L.gaps[0].start - 0.05f), std::min(need, top) - 0.01f);
    EXPECT_TRUE(t.car->AIController);
}

TEST(AiDriver, DrivesOverTurnsAndAJumpToTheFinishWithoutLeavingTheRoad) {
    DrivenTrack t;
    ASSERT_TRUE(t.car && t.ai);
    const auto& L = t.layout();
    const float finish = t.track->finishDistance();
    float worstOff = 0, fastest = 0;
    bool landed = false;
    int frames = 0;
    for (; frames < 60 * 90 && t.ai->progress < finish - 3.f; ++frames) {
        runHeadlessFrames(t.w, 1);
        Vector3 p = t.car->transform().position();
        ASSERT_GT(p.y, -5.f) << "fell off at " << t.ai->progress << " m";
        if (L.hasRoad(t.ai->progress)) {
            track::TrackSample x = L.at(t.ai->progress);
            worstOff = std::max(worstOff, std::fabs(glm::dot(p - x.centre, x.right)));
        }
        if (t.ai->progress > L.gaps[0].start + L.gaps[0].length + 5.f) landed = true;
        fastest = std::max(fastest, t.car->speed);
    }
    EXPECT_GE(t.ai->progress, finish - 3.f) << "stopped at " << t.ai->progress << " m after " << frames / 60 << " s";
    EXPECT_TRUE(landed);
    EXPECT_LT(worstOff, 4.5f) << "strayed towards the edge";
    EXPECT_GT(fastest, 60.f);
}

// Turned across the road with its nose at a wall beside it (as after a bad landing), the driver
// backs away, swings round and drives on; without backing away it stays pressed against the wall.
TEST(AiDriver, BacksAwayFromAWallItFacesAndDrivesOn) {
    for (int tries : {0, 2}) {
        SCOPED_TRACE(tries);
        DrivenTrack t;
        ASSERT_TRUE(t.car && t.ai);
        t.ai->reverseTries = tries;
        track::TrackSample x = t.layout().at(t.track->startDistance + 20.f);
        const Quaternion across = quat::LookRotation(x.right);
        t.car->transform().setPositionAndRotation(x.centre + Vector3(0, 0.1f, 0), across);
        GameObject& wall = t.w.createObject("Wall");
        wall.transform().setPositionAndRotation(x.centre + x.right * 3.6f + Vector3(0, 1, 0), across);
        wall.AddComponent<BoxCollider>().setSize(Vector3(30.f, 2.f, 0.4f));
        runHeadlessFrames(t.w, 60 * 20);
        if (tries == 0) {
            EXPECT_LT(t.ai->progress, t.track->startDistance + 30.f) << "got away without backing";
            EXPECT_EQ(t.ai->reversals, 0);
        } else {
            EXPECT_GT(t.ai->progress, t.track->startDistance + 120.f) << "still at the wall";
            EXPECT_GE(t.ai->reversals, 1);
            EXPECT_LE(t.ai->reversals, 2);
        }
    }
}

TEST(AiDriver, AfterAFallInALevelItTakesTheFreeRespawnAndDrivesOn) {
    setAssetsDir(ZEL_SOURCE_ASSETS);
    World w;
    World::Scope scope(w);
    Store_Manager::current_vehicle_no = 3;
    TorqAICarController::autodrive = false;
    w.service<SceneManager>().loadBuildTable();
    w.service<SceneManager>().loadNow("Level3");
    Game_Manager* gm = Game_Manager::instance.get();
    ASSERT_TRUE(gm && gm->current_car);
    auto& ai = gm->current_car->AddComponent<TorqAICarController>();
    runHeadlessFrames(w, 60 * 12);
    ASSERT_EQ(gm->current_Status, Game_Manager::Game_Play);
    ASSERT_GT(ai.progress, 40.f);
    // Push the car off the side of the road.
    auto* car = ai.car();
    Vector3 side = car->transform().right() * 14.f;
    car->transform().setPosition(car->transform().position() + side + Vector3(0, 2, 0));
    bool revived = false;
    float after = -1;  // where it was put back
    int playing = 0;   // frames since it was
    for (int f = 0; f < 60 * 60 && (after < 0 || ai.progress < after + 150.f); ++f) {
        runHeadlessFrames(w, 1);
        if (gm->current_Status == Game_Manager::Game_Revive) revived = true;
        if (revived && gm->current_Status == Game_Manager::Game_Play && ++playing == 10) after = ai.progress;
    }
    EXPECT_TRUE(revived);
    EXPECT_EQ(ai.respawns, 1);
    EXPECT_EQ(gm->reset_chance, 0);
    // Back on the road at the last checkpoint, and driving on from there.
    EXPECT_GE(after, 0.f);
    EXPECT_LT(after, 50.f);
    EXPECT_GE(ai.progress, after + 150.f) << "stuck at " << ai.progress << " m";
    EXPECT_EQ(gm->current_Status, Game_Manager::Game_Play);
    Store_Manager::current_vehicle_no = 0;
}

TEST(AiDriver, AutodriveFinishesALevelHeadlessAndReportsItsTime) {
    auto run = test::runGame("--scene Level1 --car 7 --autodrive --seconds 120");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto& a = run.report["autodrive"];
    ASSERT_TRUE(a.is_object()) << run.report.dump();
    EXPECT_EQ(a["result"], "complete");
    EXPECT_GT(a["finish_time"].get<double>(), 10.0);
    // The run ends soon after the finish instead of running out its seconds.
    EXPECT_LT(run.report["time"].get<double>(), a["finish_time"].get<double>() + 3.0);
    EXPECT_EQ(run.report["log"]["warning"], 0) << run.stderrText;
    EXPECT_EQ(run.report["log"]["error"], 0) << run.stderrText;
}

}  // namespace
}  // namespace zel

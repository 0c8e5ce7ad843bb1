// What the builder puts along the road: fall volumes under all of it (a spiral included),
// checkpoints and reposition points in order on plain road, the finish, and props by distance.
#include "platform/app/frame.h"
#include "platform/scene/templates.h"
#include "support/temp_assets.h"
#include "track/track_world.h"
#include "props/MoveArrow.h"
#include "props/rotate_.h"
#include "vehicle/TorqCarControllerV2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace zel {
namespace {

using test::curve;
using test::piece;
using test::TrackWorld;

// Each layout sample is tested from two directions: a ray cast down from beneath the road must
// meet a fall volume, and points on and above the road must lie outside all of them. The spiral
// makes the two pull against each other, since it climbs 24 m over 720 degrees: the upper turn
// runs 12 m above the lower, and a volume under it has to stay clear of the space where cars drive
// below.
TEST(TrackBounds, FallVolumesLieUnderTheWholeFootprintAndNeverInsideARoad) {
    // Two stacked turns of a spiral, a jump, and a long run out to the side.
    TrackWorld t({piece("straight", 40), curve(32, 720, 6, 24), piece("straight", 40),
                  piece("ramp", 12, [](TrackPiece& p) { p.rise = 1.2f; }), piece("gap", 9, [](TrackPiece& p) { p.rise = -2; }),
                  curve(60, -90), piece("straight", 120)});
    const auto& L = t.layout();
    ASSERT_TRUE(L.errors.empty());
    const auto& boxes = t.track->worldBounds();
    ASSERT_GT(boxes.size(), 2u);
    for (const auto& x : L.samples) {
        // The sweep goes 2 m past each edge, so a car that has just left the road is covered too.
        // On a 12 m wide piece it runs from -8 to 8 in 1 m steps, 17 positions per sample.
        for (float lateral = -x.width * 0.5f - 2.f; lateral <= x.width * 0.5f + 2.f; lateral += 1.f) {
            Vector3 p = x.centre + x.right * lateral;
            RaycastHit hit;
            // The ray starts 1 m below the centre line's level, under the road surface, and looks
            // 120 m down.
            EXPECT_TRUE(t.boundsBelow(p - Vector3(0, 1, 0), 120.f, hit)) << "nothing catches a fall at s=" << x.s;
            for (float h : {0.05f, 1.f, 2.f, 3.5f}) {
                // The point follows the road's own right and up, so it tilts with the bank. The
                // 0.9 draws the sweep in a little: on a 12 m road the outermost point lies 7.2 m
                // from the centre, still 1.2 m beyond the edge, and the highest one is 3.5 m above
                // the surface.
                Vector3 q = x.centre + x.right * (lateral * 0.9f) + x.up * h;
                for (const auto& b : boxes)
                    ASSERT_FALSE(b.contains(q)) << "a fall volume reaches into the road at s=" << x.s << " h=" << h;
            }
        }
    }
    // Where the road is alone, a car dropping off it is caught soon, not only by the floor.
    track::TrackSample first = L.at(20);
    RaycastHit hit;
    // At 20 m the road is the opening straight, 6 m to each side of its centre, so 9 m to the
    // right is 3 m past the edge.
    ASSERT_TRUE(t.boundsBelow(first.centre + first.right * 9.f, 120.f, hit));
    EXPECT_LT(first.centre.y - hit.point.y, 13.f);
}

// Distances reported by the builder are compared with the objects it made: each Checkpoint's Point
// is projected back onto the driving line, which must give the reported distance again and keep
// rising from one checkpoint to the next.
TEST(TrackMarkers, CheckpointsLieInOrderAlongTheLineOnPlainRoad) {
    TrackWorld t({piece("straight", 120), curve(50, 90, 5), piece("straight", 80, [](TrackPiece& p) { p.name = "b"; }),
                  piece("ramp", 12, [](TrackPiece& p) { p.rise = 1.2f; }), piece("gap", 9, [](TrackPiece& p) { p.rise = -2; }),
                  piece("straight", 200), piece("straight", 60, [](TrackPiece& p) { p.hazard = true; }),
                  piece("straight", 120)},
                 [](TrackBuilder& b) {
                     // The three entries cover a plain distance, an offset into a named piece and
                     // a name no piece has. Piece b starts after 120 m of straight and about 78.5
                     // m of curve, so its checkpoint belongs near 228.5 m.
                     b.checkpoints = {{100, "", 0}, {0, "b", 30}, {0, "nowhere", 5}};
                     b.checkpointSpacing = 90;
                 });
    const auto& L = t.layout();
    const auto& S = t.track->checkpointDistances();
    ASSERT_GE(S.size(), 5u);
    EXPECT_NEAR(S[0], 100.f, 0.01f);
    EXPECT_TRUE(std::count_if(S.begin(), S.end(), [&](float s) { return std::fabs(s - (L.pieceStart[2] + 30.f)) < 0.01f; }));
    const auto& line = t.track->drivingLine();
    float last = -1;
    for (size_t i = 0; i < S.size(); ++i) {
        // Object names count from 1 while the distances count from 0, so Checkpoint1 belongs to
        // S[0].
        auto found = t.named("Checkpoint" + std::to_string(i + 1));
        ASSERT_EQ(found.size(), 1u);
        GameObject& cp = *found[0];
        Transform* point = cp.transform().find("Point");
        ASSERT_TRUE(point);
        float d = 0;
        // The projection searches the whole line and also gives the point's distance from it in d,
        // so a point set off to the side fails even when its distance along the road is right.
        float s = line.project(point->position(), 0, line.length(), &d);
        EXPECT_LT(d, 0.5f);
        EXPECT_GT(s, last) << "checkpoint " << i + 1 << " out of order";
        last = s;
        EXPECT_NEAR(s, S[i], 0.5f);
        // The car is put back facing along the road, and the volume spans the road.
        EXPECT_GT(glm::dot(point->forward(), line.at(s).forward), 0.99f);
        auto* box = cp.GetComponent<BoxCollider>();
        ASSERT_TRUE(box && box->isTrigger());
        EXPECT_GT(box->size().x, L.at(S[i]).width + 1.f);
        // Automatic ones keep off jumps and hazards.
        if (std::fabs(S[i] - 100.f) > 0.1f && std::fabs(S[i] - (L.pieceStart[2] + 30.f)) > 0.1f) {
            // The two requested checkpoints are exempt because they stay where they were asked
            // for. For the others the closed stretch runs from 20 m before the ramp to 25 m after
            // the gap, here about 258.5 to 324.5 m, and the next check closes 12 m on each side of
            // the hazard piece.
            EXPECT_FALSE(S[i] > L.pieceStart[3] - 20.f && S[i] < L.pieceEnd[4] + 25.f) << S[i];
            EXPECT_FALSE(S[i] > L.pieceStart[6] - 12.f && S[i] < L.pieceEnd[6] + 12.f) << S[i];
        }
    }
}

TEST(TrackMarkers, TheFinishIsASolidBoardAcrossTheRoad) {
    // The road is 100 m of straight and about 31.4 m of curve, so a 20 m run-out puts the finish
    // near 111.4 m, on the curve. The board therefore has to be turned with the road.
    TrackWorld t({piece("straight", 100), curve(40, 45)}, [](TrackBuilder& b) { b.finishRunOut = 20; });
    auto found = t.named("LevelFinish");
    ASSERT_EQ(found.size(), 1u);
    GameObject& f = *found[0];
    EXPECT_TRUE(f.CompareTag("LevelFinish"));
    float finish = t.track->finishDistance();
    EXPECT_NEAR(finish, t.layout().length - 20.f, 0.01f);
    track::TrackSample x = t.layout().at(finish - 5.f);
    // The rays start 5 m short of the finish and reach 10 m, at 0.8 m above the road. Left, centre
    // and right must all hit the finish object itself, so a gap or a separate object in front of
    // it fails.
    for (float lateral : {-5.5f, 0.f, 5.5f}) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(x.centre + x.right * lateral + x.up * 0.8f, x.forward, hit, 10.f));
        EXPECT_EQ(&hit.collider->gameObject(), &f);
        EXPECT_FALSE(hit.collider->isTrigger());
    }
}

// Two cases are covered: a car without a reposition point is given the section's own, while a car
// that already has one keeps that object and only its position changes.
TEST(TrackMarkers, ACarEnteringASectionTakesItsRepositionPoint) {
    TrackWorld t({piece("straight", 300)}, [](TrackBuilder& b) { b.repositionSpacing = 60; });
    auto reps = t.track->repositionDistances();
    ASSERT_GE(reps.size(), 3u);
    GameObject* tpl = LoadTemplate("Car");
    ASSERT_TRUE(tpl);
    track::TrackSample x = t.layout().at(reps[2]);
    GameObject& car = Instantiate(*tpl, x.centre + Vector3(0, 0.2f, 0), quat::identity());
    // The car has to be simulated for a few frames before its entry into the section can take
    // effect.
    runHeadlessFrames(t.w, 10);
    auto* controller = car.GetComponent<TorqCarControllerV2>();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->reposition_point);
    EXPECT_EQ(controller->reposition_point->transform().parent()->gameObject().name(), "Reposition3");
    // A car the level gave a reposition point keeps it: the point moves to the section it enters.
    GameObject& own = t.w.createObject("RepositionPoint");
    // With its own point set, the car is moved back from the third section to the second, so the
    // change can only come from entering another section.
    controller->reposition_point = &own;
    controller->transform().setPosition(t.layout().at(reps[1]).centre + Vector3(0, 0.2f, 0));
    runHeadlessFrames(t.w, 10);
    EXPECT_EQ(controller->reposition_point.get(), &own);
    Transform* second = t.w.find("Track/Built/Reposition Points/Reposition2/Point") ? &t.w.find("Track/Built/Reposition Points/Reposition2/Point")->transform() : nullptr;
    ASSERT_TRUE(second);
    EXPECT_NEAR(glm::distance(own.transform().position(), second->position()), 0.f, 1e-3f);
}

TEST(TrackProps, TemplatesArePlacedByDistanceAlongTheRoad) {
    test::TempAssets assets;
    // The temporary folder replaces the game's assets, so the surface materials the road uses are
    // supplied here as empty objects.
    for (const char* m : {"Asphalt", "TorqGrassPhysics", "TorqSandPhysics"}) assets.write(std::string("materials/") + m + ".json", "{}");
    assets.write("templates/props/Cone.json",
                 R"({"objects": [{"name": "Cone", "components": [{"type": "BoxCollider", "fields": {"size": [1, 1, 1]}}]}]})");
    World w;
    World::Scope scope(w);
    // The track is created without being awakened, so the builder's pieces and props can be filled
    // in first; w.awaken then builds from the finished fields.
    GameObject& go = w.createObject("Track", nullptr, false);
    auto& b = go.AddComponent<TrackBuilder>();
    b.ground = "none";
    b.pieces = {test::piece("straight", 50), test::curve(40, 90), test::piece("straight", 60, [](TrackPiece& p) { p.name = "c"; })};
    TrackProp one;
    one.template_ = "props/Cone";
    one.distance = 30;
    one.offset = 3;
    one.height = 0.5f;
    // The copy keeps the template, the 0.5 m height and even the distance of 30, but naming a
    // piece makes at count from that piece's start instead.
    TrackProp row = one;
    row.name = "RowCone";
    row.piece = "c";
    row.at = 5;
    row.offset = -2;
    row.every = 10;
    row.overrides.value = nlohmann::json::parse(R"([{"type": "BoxCollider", "fields": {"size": [2, 2, 2]}}])");
    TrackProp missing = one;
    missing.template_ = "props/NoSuchThing";
    b.props = {one, row, missing};
    w.awaken(go);
    const auto& L = b.layout();

    std::vector<GameObject*> cones, rows;
    for (GameObject* g : w.objects()) {
        if (g->name() == "Cone") cones.push_back(g);
        if (g->name() == "RowCone") rows.push_back(g);
    }
    ASSERT_EQ(cones.size(), 1u);
    track::TrackSample x = L.at(30);
    EXPECT_NEAR(glm::distance(cones[0]->transform().position(), x.centre + x.right * 3.f + x.up * 0.5f), 0.f, 1e-3f);
    // 5, 15, ... 55 metres into the last piece.
    ASSERT_EQ(rows.size(), 6u);
    for (size_t i = 0; i < rows.size(); ++i) {
        track::TrackSample r = L.at(L.pieceStart[2] + 5.f + 10.f * static_cast<float>(i));
        EXPECT_NEAR(glm::distance(rows[i]->transform().position(), r.centre - r.right * 2.f + r.up * 0.5f), 0.f, 1e-3f);
        EXPECT_GT(glm::dot(rows[i]->transform().forward(), r.forward), 0.999f);
        EXPECT_EQ(rows[i]->GetComponent<BoxCollider>()->size(), Vector3(2.f));
    }
    // One single cone and six in the row make 7; the prop whose template does not exist adds
    // nothing to the count.
    EXPECT_EQ(b.propCount(), 7);
}

TEST(TrackProps, BoostPiecesArePaintedWithScrollingArrowsAlongThem) {
    TrackWorld t({piece("straight", 40), piece("straight", 100, [](TrackPiece& p) { p.boost = true; }),
                  piece("straight", 10, [](TrackPiece& p) { p.boost = true; }), piece("straight", 60)});
    const auto strips = t.named("BoostStrip");
    // 8, 32, 56, 80 m into the long piece; the short one is too short for a strip.
    ASSERT_EQ(strips.size(), 4u);
    for (size_t i = 0; i < strips.size(); ++i) {
        // The long piece starts at 40 m, so the strips sit at 48, 72, 96 and 120 m. A fifth at 144
        // m would lie past the piece's end at 140 m.
        const float s = 48.f + 24.f * static_cast<float>(i);
        EXPECT_NEAR(glm::distance(strips[i]->transform().position(), t.layout().at(s).centre), 0.f, 1e-3f);
    }
    EXPECT_TRUE(t.w.find("Track/Built/Props/BoostStrip/Arrows")->GetComponent<MoveArrow>());
}

TEST(TrackProps, HeightFieldsOfAPropAreMadeWorldHeightsAtItsPlaceOnAClimb) {
    test::TempAssets assets;
    for (const char* m : {"Asphalt", "TorqGrassPhysics", "TorqSandPhysics"}) assets.write(std::string("materials/") + m + ".json", "{}");
    // A lift that waits 6 m under the road and rises to 0.1 m above it.
    assets.write("templates/props/Lift.json", R"({"objects": [{"name": "Lift", "children": [
        {"name": "Deck", "components": [{"type": "rotate_", "fields": {"obj_status": 2, "y": 0.1, "center_val": -6}}]}]}]})");
    World w;
    World::Scope scope(w);
    GameObject& go = w.createObject("Track", nullptr, false);
    // Raising the whole track by 40 m separates heights within the layout from world heights, so a
    // conversion that forgot the track's own position would fail.
    go.transform().setPosition({0, 40, 0});
    auto& b = go.AddComponent<TrackBuilder>();
    b.ground = "none";
    b.pieces = {test::piece("straight", 30), test::piece("slope", 80, [](TrackPiece& p) { p.rise = 12; })};
    TrackProp lift;
    lift.template_ = "props/Lift";
    lift.distance = 70;
    lift.height = 0.5f;
    lift.offset = 2;
    // The first two entries name float fields and are converted. The others are an enum field, a
    // child that does not exist and a component that does not exist, none of which may disturb the
    // build.
    lift.heightFields = {"Deck/rotate_.y", "Deck/rotate_.center_val", "Deck/rotate_.obj_status", "Nowhere/rotate_.y",
                         "Deck/Nothing.y"};
    b.props = {lift};
    w.awaken(go);

    track::TrackSample x = b.layout().at(70);
    // The layout is relative to the track object, so its 40 m is added, and the height is taken at
    // the prop's sideways offset.
    const float road = 40.f + (x.centre + x.right * lift.offset).y;
    // The prop stands about halfway along the slope; this makes sure the road has really climbed
    // there, or the height checks would prove little.
    ASSERT_GT(road, 45.f);
    GameObject* deck = w.find("Track/Built/Props/Lift/Deck");
    ASSERT_TRUE(deck);
    auto* r = deck->GetComponent<rotate_>();
    // Heights count from the road surface, not from the prop's origin 0.5 m above it: with the
    // road at 46 m, y becomes 46.1 and center_val 40.
    EXPECT_NEAR(r->y, road + 0.1f, 1e-3f);
    EXPECT_NEAR(r->center_val, road - 6.f, 1e-3f);
    EXPECT_EQ(r->obj_status, rotate_::move_once) << "only float fields are heights";
}

}  // namespace
}  // namespace zel

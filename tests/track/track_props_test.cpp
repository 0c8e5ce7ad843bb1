// The level props that work together through the track: the rising platforms of the spiral
// climb, started by a floor-switch pair through a scene animation, and the pushing vans placed
// where the road runs any way.
#include "platform/app/frame.h"
#include "platform/app/report.h"
#include "platform/physics/rigidbody.h"
#include "platform/log/log.h"
#include "props/EnableBarrierAnim.h"
#include "props/MoveArrow.h"
#include "platform/render/render_components.h"
#include "track/track_world.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

using test::piece;
using test::TrackWorld;

// Both tests build a short straight track holding one prop, step the world headlessly at sixty
// frames a second and compare world positions with the track's own layout. The first calls the
// switch's method directly and follows the decks from their waiting height to road level, checking
// the signal and the report before and after. The second moves a car along the centre line at
// several speeds and measures when the van enters and leaves the road's width. Frame counts stand
// for seconds throughout, so 180 frames are three seconds.
TEST(TrackProps, RisingPlatformsWaitUnderTheGapUntilTheSwitchesThenFillItLevelWithTheRoad) {
    TrackWorld t({piece("straight", 140), piece("gap", 18, [](TrackPiece& p) { p.bridged = true; }),
                  piece("straight", 40)},
                 [](TrackBuilder& b) {
                     TrackProp lift;
                     lift.template_ = "props/RisingPlatforms";
                     lift.distance = 50;
                     lift.upright = true;
                     lift.heightFields = {"Platform1/rotate_.y", "Platform2/rotate_.y", "Platform3/rotate_.y"};
                     b.props = {lift};
                     b.transform().setPosition({0, 30, 0});
                 });
    // Layout heights are relative to the track object, which the setup put at y = 30, so that
    // offset is added back. Distance 140 is the end of the first straight, where the gap begins.
    const float road = 30.f + t.layout().at(140).centre.y;
    std::vector<GameObject*> decks;
    for (const char* name : {"Platform1", "Platform2", "Platform3"}) {
        GameObject* p = t.w.find(std::string("Track/Built/Props/RisingPlatforms/") + name);
        ASSERT_TRUE(p) << name;
        decks.push_back(p);
    }
    runHeadlessFrames(t.w, 120);
    // Two seconds have passed with no switch touched, so time alone must not start the decks.
    for (GameObject* p : decks) EXPECT_NEAR(p->transform().position().y, road - 8.f, 1e-3f) << "waiting";
    EXPECT_EQ(buildReport(t.w)["props"]["rising_platforms"], (nlohmann::json{{"rising", 0}, {"waiting", 3}}));
    Transform* stopAt = decks[0]->transform().parent()->find("Signal/Stop");
    Transform* goAt = decks[0]->transform().parent()->find("Signal/Go");
    ASSERT_TRUE(stopAt && goAt);
    GameObject *stop = &stopAt->gameObject(), *go = &goAt->gameObject();
    EXPECT_TRUE(stop->activeSelf());

    // The car completes the pair on the second switch (as it does when it is inside both).
    GameObject* second = t.w.find("Track/Built/Props/RisingPlatforms/button2");
    ASSERT_TRUE(second);
    second->GetComponent<EnableBarrierAnim>()->Enable_Anim();
    runHeadlessFrames(t.w, 30);
    EXPECT_GT(decks[0]->transform().position().y, decks[2]->transform().position().y) << "one after another";
    // With the 30 frames above this makes 180. The prop stands at 50 and the gap starts at 140,
    // which gives the 90 m.
    runHeadlessFrames(t.w, 150);  // three seconds after the switches: what a car 90 m away takes
    // Holds the previous deck's z, starting far below any real value so that the first deck
    // passes. The loop then requires the decks to lie in order along the road.
    float x = -1e9f;
    for (GameObject* p : decks) {
        EXPECT_NEAR(p->transform().position().y, road, 0.05f) << p->name();
        EXPECT_GT(p->transform().position().z, x);
        x = p->transform().position().z;
    }
    EXPECT_FALSE(stop->activeSelf());
    EXPECT_TRUE(go->activeSelf());
    EXPECT_EQ(buildReport(t.w)["props"]["rising_platforms"], (nlohmann::json{{"rising", 3}, {"waiting", 0}}));
    // Together they fill the gap end to end.
    const float gapStart = t.layout().pieceStart[1], gapEnd = t.layout().pieceEnd[1];
    // 2.95 serves as half a deck's length: three decks cover 17.7 of the 18 m gap, and the outer
    // edges may miss its ends by 0.1.
    EXPECT_NEAR(decks[0]->transform().position().z - 2.95f, gapStart, 0.1f);
    EXPECT_NEAR(decks[2]->transform().position().z + 2.95f, gapEnd, 0.1f);
}

TEST(TrackProps, AVanReleasedByACarAtLevelSpeedCrossesTheRoadAheadOfItAndIsClearWhenItArrives) {
    // The van waits beside a rail-less straight; a car at any speed of play meets its trigger.
    for (float speed : {8.f, 14.f, 21.f, 27.f, 32.f}) {
        SCOPED_TRACE(speed);
        TrackWorld t({piece("straight", 40), piece("straight", 120, [](TrackPiece& p) { p.rails = "none"; })},
                     [](TrackBuilder& b) {
                         TrackProp van;
                         van.template_ = "props/PushingVehicle";
                         van.distance = 60;
                         van.upright = true;
                         b.props = {van};
                     });
        GameObject& car = t.w.createObject("Car");
        car.setTag("Player");
        auto& rb = car.AddComponent<Rigidbody>();
        rb.isKinematic = true;
        car.AddComponent<BoxCollider>().setSize({1.8f, 1.4f, 4.2f});
        const auto vans = t.named("Van");
        ASSERT_EQ(vans.size(), 1u);
        GameObject* van = vans[0];
        const float vanAt = glm::dot(van->transform().position() - t.layout().at(0).centre, t.layout().at(0).forward);
        const float halfRoad = 6.f, vanHalf = 1.1f, carHalf = 2.1f;
        auto across = [&](float s) {
            const track::TrackSample x = t.layout().at(s);
            return glm::dot(van->transform().position() - x.centre, x.right);
        };
        float s = 30, enteredAt = -1;
        while (s < vanAt - carHalf - vanHalf) {
            s += speed / 60.f;
            const track::TrackSample x = t.layout().at(s);
            rb.MovePosition(x.centre + Vector3(0, 0.8f, 0));
            runHeadlessFrames(t.w, 1);
            if (enteredAt < 0 && across(vanAt) < halfRoad + vanHalf) enteredAt = s;
        }
        ASSERT_GT(enteredAt, 0.f) << "never set off";
        EXPECT_LT(enteredAt, vanAt - 10.f) << "it crosses where the driver sees it";
        EXPECT_LT(across(vanAt), -(halfRoad + vanHalf)) << "off the road when the car gets there";
    }
}

TEST(TrackProps, ArrowBoardsBesideABendPointTheWayItTurnsAndScrollThatWay) {
    struct Case {
        const char* where;
        float at;          // metres along the road
        float mirror;      // the board's texture scale across: -1 points right (the art points left)
        bool scrollsLeft;  // arrows moving the way the art points
    };
    // 100 m straight, a right bend (~94 m), 60 m straight, a left bend, 100 m straight.
    const Case cases[] = {
        {"beside the right bend", 104, -1, true},
        {"beside the left bend", 262, 1, true},
        {"on the last straight", 400, 1, false},
    };
    TrackWorld t({piece("straight", 100), test::curve(60, 90), piece("straight", 60), test::curve(60, -90),
                  piece("straight", 200)},
                 [&](TrackBuilder& b) {
                     for (const Case& c : cases) {
                         TrackProp sign;
                         sign.template_ = "props/ArrowSign";
                         sign.distance = c.at;
                         sign.offset = -8;
                         sign.upright = true;
                         b.props.push_back(sign);
                     }
                 });
    const std::vector<GameObject*> boards = t.named("Board");
    ASSERT_EQ(boards.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].where);
        const auto* r = boards[i]->GetComponent<MeshRenderer>();
        const auto* arrows = boards[i]->GetComponent<MoveArrow>();
        ASSERT_TRUE(r && arrows);
        EXPECT_FLOAT_EQ(r->material.textureScale.x, cases[i].mirror);
        EXPECT_EQ(arrows->speed < 0, cases[i].scrollsLeft) << "the texture slides towards the board's arrows";
    }
}

// A blade hangs from a gantry that stands on both rails, wherever the blade is across the road
// and however wide the road: the beam reaches from rail to rail and the posts down to the road.
TEST(TrackProps, ABladesGantrySpansTheRoadFromRailToRail) {
    struct Case {
        float offset, width;
    } cases[] = {{-3, 12}, {3, 12}, {0, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + ", width " + std::to_string(c.width));
        TrackWorld t({piece("straight", 100, [&](TrackPiece& p) { p.width = c.width; })}, [&](TrackBuilder& b) {
            TrackProp blade;
            blade.template_ = "props/SwingingBlade";
            blade.distance = 50;
            blade.offset = c.offset;
            b.props = {blade};
        });
        const std::vector<GameObject*> gantries = t.named("Gantry");
        ASSERT_EQ(gantries.size(), 1u);
        const auto* mesh = gantries[0]->GetComponent<MeshFilter>()->sharedMesh().get();
        ASSERT_TRUE(mesh);
        const glm::mat4 m = gantries[0]->transform().localToWorldMatrix();
        Vector3 lo(1e9f), hi(-1e9f);
        for (const Vector3& v : mesh->vertices()) {
            const Vector3 w = Vector3(m * glm::vec4(v, 1.f));
            lo = glm::min(lo, w);
            hi = glm::max(hi, w);
        }
        const track::TrackSample x = t.layout().at(50);
        const float rail = 0.3f;  // the road mesh's rail width
        const float left = glm::dot(lo - x.centre, x.right), right = glm::dot(hi - x.centre, x.right);
        EXPECT_NEAR(left, -(c.width + rail) / 2, 0.3f) << "the left post on the left rail";
        EXPECT_NEAR(right, (c.width + rail) / 2, 0.3f) << "the right post on the right rail";
        EXPECT_NEAR(lo.y, x.centre.y, 0.05f) << "the posts reach the road";
        EXPECT_GT(hi.y, x.centre.y + 8.f) << "the beam over the blade's pivot";
    }
}

TEST(TrackProps, ASeriesStopsWhereTheRoadEndsAndAPropOffTheRoadIsLeftOut) {
    log::setCapture(true);
    log::clearCaptured();
    TrackWorld t({piece("straight", 100)}, [](TrackBuilder& b) {
        TrackProp posts;
        posts.template_ = "props/HitPost";
        posts.distance = 10;
        posts.every = 10;
        posts.until = 20000;  // far past the road's 100 m
        TrackProp far;
        far.template_ = "props/HitPost";
        far.distance = 500;
        b.props = {posts, far};
    });
    ASSERT_TRUE(t.track->built());
    EXPECT_EQ(t.track->propCount(), 10);  // 10, 20 .. 100 m, none stacked at the end
    float last = -1;
    for (Transform* p : t.w.find("Track/Built/Props")->transform().children()) {
        EXPECT_GT(p->position().z, last);
        last = p->position().z;
    }
    bool warned = false;
    for (const log::Line& l : log::captured())
        warned |= l.level == log::Level::Warning && l.text.find("prop props/HitPost at 500 m is off the road (0 .. 100 m)") != std::string::npos;
    EXPECT_TRUE(warned);
    log::setCapture(false);
}

TEST(TrackProps, ATrackPastItsBoundsIsNotBuiltByHandEither) {
    // The scene loader refuses these before they wake; a builder set up by code refuses them too.
    log::setCapture(true);
    log::clearCaptured();
    TrackWorld none({});
    EXPECT_FALSE(none.track->built());
    TrackWorld far({piece("straight", 4000), piece("straight", 4000), piece("straight", 4000), piece("straight", 4000),
                    piece("straight", 4000), piece("straight", 100)});
    EXPECT_FALSE(far.track->built());
    EXPECT_EQ(far.named("Road").size(), 0u);
    int errors = 0;
    for (const log::Line& l : log::captured())
        errors += l.level == log::Level::Error && (l.text.find("no road to drive on") != std::string::npos ||
                                                   l.text.find("the road is 20100 m long") != std::string::npos);
    EXPECT_EQ(errors, 2);
    log::setCapture(false);
}

}  // namespace
}  // namespace zel

// The level props that work together through the track: the rising platforms of the spiral
// climb, started by a floor-switch pair through a scene animation, and the pushing vans placed
// where the road runs any way.
#include "platform/app/frame.h"
#include "platform/app/report.h"
#include "props/EnableBarrierAnim.h"
#include "track/track_world.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

using test::piece;
using test::TrackWorld;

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
    const float road = 30.f + t.layout().at(140).centre.y;
    std::vector<GameObject*> decks;
    for (const char* name : {"Platform1", "Platform2", "Platform3"}) {
        GameObject* p = t.w.find(std::string("Track/Built/Props/RisingPlatforms/") + name);
        ASSERT_TRUE(p) << name;
        decks.push_back(p);
    }
    runHeadlessFrames(t.w, 120);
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
    runHeadlessFrames(t.w, 150);  // three seconds after the switches: what a car 90 m away takes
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
    EXPECT_NEAR(decks[0]->transform().position().z - 2.95f, gapStart, 0.1f);
    EXPECT_NEAR(decks[2]->transform().position().z + 2.95f, gapEnd, 0.1f);
}

}  // namespace
}  // namespace zel

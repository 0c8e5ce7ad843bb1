// Falls and put-backs on the real level: the free respawn at the last checkpoint, the 30-frame
// latch, the video revive, failure without a video, the reposition budget and its offer, and the
// caption while a video is awaited.
#include "gameplay/level_run.h"
#include "track/TrackBuilder.h"
#include "autodrive/TorqAICarController.h"
#include "gameplay/RepositionHint.h"
#include "platform/physics/collider.h"

namespace zel::test {
namespace {

using GS = Game_Manager::GameStatus;

// The colour of a button's own label, which the caption over it must wear to stay readable.
Color labelColour(const Ref<GameObject>& button) {
    Transform* label = button ? button->transform().find("Face/Label") : nullptr;
    const ui::Text* t = label ? label->gameObject().GetComponent<ui::Text>() : nullptr;
    return t ? t->color : Color{};
}

// Drops the car off the side of the first straight and waits for the world bounds.
void fallOff(LevelRun& r) {
    r.car()->transform().setPosition({30, 1, 60});
    for (int i = 0; i < 60 * 5 && r.gm().current_Status == GS::Game_Play; ++i) r.frames(1);
}

// The computer driver takes the car `metres` along the road, then hands it back.
void driveTo(LevelRun& r, float metres) {
    auto& ai = r.gm().current_car->AddComponent<TorqAICarController>();
    for (int i = 0; i < 60 * 40 && ai.progress < metres; ++i) r.frames(1);
    ai.setEnabled(false);
    r.w.destroy(ai);
}

TEST(LevelRespawn, TheFirstFallRespawnsFreeAtTheLastCheckpointAndASecondContactWithin30FramesIsIgnored) {
    LevelRun r;
    r.begin();
    auto* track = TrackBuilder::current(r.w);
    ASSERT_TRUE(track && !track->checkpointDistances().empty());
    driveTo(r, track->checkpointDistances().front() + 10.f);  // through the first checkpoint
    GameObject* point = r.w.find("Track/Built/Checkpoints/Checkpoint1/Point");
    ASSERT_TRUE(point);
    EXPECT_EQ(r.car()->spawn_point.get(), point);
    fallOff(r);
    ASSERT_EQ(r.gm().current_Status, GS::Game_Revive);
    EXPECT_TRUE(r.active("RespawnDialogue"));
    EXPECT_FALSE(r.active("GamePlay"));
    EXPECT_TRUE(r.gm().respawn_Button->activeSelf());
    EXPECT_FALSE(r.gm().watchVideo_Button->activeSelf());
    EXPECT_EQ(r.gm().watch_video_text->text, "Respawn");
    EXPECT_EQ(r.gm().watch_video_text->color, labelColour(r.gm().respawn_Button)) << "light on the green button";

    ASSERT_TRUE(r.click("respawn_Button"));
    EXPECT_EQ(r.gm().current_Status, GS::Game_Play);
    EXPECT_EQ(r.gm().reset_chance, 0);
    EXPECT_LT(glm::distance(r.car()->transform().position(), point->transform().position()), 1e-3f);
    EXPECT_TRUE(r.active("GamePlay"));
    // The brakes held through the fall stalled the engine: it is started again with the put-back.
    EXPECT_TRUE(r.car()->engineRunning || r.car()->engineStarting);
    EXPECT_FALSE(r.gm().isRespawn);
    for (int f = 1; f < 30; ++f) {
        r.gm().respawn_vehicle();  // another fall volume, too soon
        ASSERT_EQ(r.gm().current_Status, GS::Game_Play) << f;
        r.frames(1);
    }
    r.frames(1);
    EXPECT_TRUE(r.gm().isRespawn);
}

TEST(LevelRespawn, TheSecondFallOffersAVideoWhenOneIsReadyAndFailsTheLevelOtherwise) {
    {
        LevelRun r;  // no ads at all
        r.begin();
        r.gm().reset_chance = 0;
        fallOff(r);
        EXPECT_TRUE(r.gm().isFail);
        EXPECT_TRUE(r.active("FailedDialogue"));
        EXPECT_FALSE(r.active("RespawnDialogue"));
    }
    LevelRun r("Level1", /*ads=*/true);
    r.begin();
    r.gm().reset_chance = 0;
    fallOff(r);
    ASSERT_EQ(r.gm().current_Status, GS::Game_Revive);
    EXPECT_FALSE(r.gm().respawn_Button->activeSelf());
    EXPECT_TRUE(r.gm().watchVideo_Button->activeSelf());
    EXPECT_EQ(r.gm().watch_video_text->text, "Watch Video To Revive");
    EXPECT_EQ(r.gm().watch_video_text->color, labelColour(r.gm().watchVideo_Button)) << "dark on the yellow button";
    EXPECT_NE(r.gm().watch_video_text->color, labelColour(r.gm().respawn_Button));
    ASSERT_TRUE(r.click("watchVideo_Button"));
    EXPECT_EQ(data_utility::instance->RewardType, "Respawn");
    EXPECT_TRUE(ServicesWorld::logged("Logging an Event: videoshow_Level1_for_respawn"));
    r.seconds(17);  // watched to the end
    EXPECT_EQ(r.gm().current_Status, GS::Game_Play);
    EXPECT_FALSE(r.active("RespawnDialogue"));
    EXPECT_EQ(data_utility::instance->RewardType, "");
    EXPECT_EQ(r.gm().reset_chance, 0);  // the next fall offers a video again
    EXPECT_LT(r.car()->transform().position().z, 20.f);  // back at the start checkpoint
}

TEST(LevelRespawn, ClosingTheRespawnOfferAfterItsCountdownFailsTheLevel) {
    LevelRun r;
    r.begin();
    fallOff(r);
    ASSERT_EQ(r.gm().current_Status, GS::Game_Revive);
    EXPECT_FALSE(r.gm().CloseButton1->activeSelf());
    r.frames(166);
    EXPECT_FALSE(r.gm().CloseButton1->activeSelf());
    r.frames(2);
    ASSERT_TRUE(r.gm().CloseButton1->activeSelf());
    ASSERT_TRUE(r.click("CloseButton1"));
    EXPECT_TRUE(r.gm().isFail);
    EXPECT_EQ(r.gm().current_Status, GS::Halt);
}

TEST(LevelRespawn, RepositionTwiceThenTheOfferInSlowMotionWhichPaysOrFails) {
    for (bool watch : {false, true}) {
        SCOPED_TRACE(watch ? "watch the video" : "close the offer");
        LevelRun r("Level1", /*ads=*/true);
        r.begin();
        Vector3 spot = r.w.find("Level/RepositionPoint")->transform().position();
        for (int press = 1; press <= 2; ++press) {
            r.car()->transform().setPosition({3, 0.5f, 80});
            ASSERT_TRUE(r.click("RepositionButton"));
            EXPECT_LT(glm::distance(r.car()->transform().position(), spot), 0.05f) << press;
            EXPECT_EQ(r.gm().repositionChance, 3 - press);
            EXPECT_EQ(r.timeScale(), 1.f);
        }
        ASSERT_TRUE(r.click("RepositionButton"));
        EXPECT_EQ(r.gm().repositionChance, 0);
        EXPECT_EQ(r.gm().current_Status, GS::Halt);
        EXPECT_EQ(r.timeScale(), 0.2f);
        EXPECT_TRUE(r.gm().isReposition_dialogue());
        EXPECT_FALSE(r.active("GamePlay"));
        if (!watch) {
            r.frames(170);  // the close button appears with the countdown ring
            ASSERT_TRUE(r.click("CloseButton2"));
            EXPECT_EQ(r.timeScale(), 0.2f);  // the fail sequence's slow motion
            EXPECT_TRUE(r.gm().isFail);
            continue;
        }
        ASSERT_TRUE(r.click("WatchButton"));
        EXPECT_EQ(data_utility::instance->RewardType, "Respawn");  // replaced right after the request
        r.seconds(17);
        EXPECT_FALSE(r.gm().isReposition_dialogue());
        EXPECT_EQ(r.gm().current_Status, GS::Game_Play);
        EXPECT_EQ(r.timeScale(), 1.f);
        EXPECT_EQ(r.gm().repositionChance, 1);
        EXPECT_TRUE(r.active("GamePlay"));
        EXPECT_EQ(data_utility::instance->RewardType, "");
    }
}

TEST(LevelRespawn, TheVideoWaitCaptionCyclesThenSaysVideoNotFoundThenClears) {
    LevelRun open;
    open.begin();
    open.gm().respawn_vehicle();
    ASSERT_TRUE(open.active("RespawnDialogue"));
    open.gm().watch_videoTo_Revice();  // nothing will pay: no ads in this level
    std::vector<std::string> seen{open.gm().loading_text->text};
    for (int f = 0; f < 55; ++f) {
        open.frames(1);
        seen.push_back(open.gm().loading_text->text);
    }
    auto at = [&](int count) { return seen[static_cast<size_t>(count - 1)]; };
    EXPECT_EQ(at(1), "Loading");
    EXPECT_EQ(at(3), "Loading");
    EXPECT_EQ(at(4), "Loading.");
    EXPECT_EQ(at(7), "Loading..");
    EXPECT_EQ(at(10), "Loading...");
    EXPECT_EQ(at(13), "Loading");
    EXPECT_EQ(at(34), "Loading...");
    EXPECT_EQ(at(36), "Loading...");
    EXPECT_EQ(at(37), "Video Not Found!");
    EXPECT_EQ(at(49), "Video Not Found!");
    EXPECT_EQ(at(50), "");
    EXPECT_EQ(at(56), "");
    EXPECT_EQ(open.gm().current_Status, GS::Game_Revive);  // the dialog stays; the player may close it
}

TEST(LevelRespawn, AHandledFallHoldsTheCarWhereItIsUntilItIsPutBack) {
    for (bool video : {false, true}) {  // the free respawn's dialog, then the video offer's
        SCOPED_TRACE(video ? "video offer" : "free respawn");
        LevelRun r("Level1", /*ads=*/video);
        r.begin();
        if (video) r.gm().reset_chance = 0;
        fallOff(r);
        ASSERT_EQ(r.gm().current_Status, GS::Game_Revive);
        r.frames(1);  // the step that met the fall volume is written back to the car's pose
        const Vector3 caught = r.car()->transform().position();
        r.seconds(60);  // a minute behind the dialog
        EXPECT_LT(glm::distance(r.car()->transform().position(), caught), 1e-3f);
        EXPECT_GT(caught.y, -150.f) << "near the level, not kilometres below it";
        EXPECT_EQ(glm::length(r.car()->rigid->velocity()), 0.f);
        if (video) continue;
        ASSERT_TRUE(r.click("respawn_Button"));
        r.seconds(2);  // put back and let go: it stands on the road again
        EXPECT_FALSE(r.car()->rigid->isKinematic);
        EXPECT_NEAR(r.car()->transform().position().y, r.car()->spawn_point->transform().position().y, 0.3f);
    }
}

TEST(LevelRespawn, BehindTheRepositionOfferTheHaltedCarBrakesToAStandAndStaysThere) {
    LevelRun r("Level1");
    r.begin();
    Input::system().setKey("up", true);
    r.seconds(4);
    Input::system().setKey("up", false);
    ASSERT_GT(r.car()->speed, 20.f);
    for (int press = 1; press <= 3; ++press) r.gm().Reposition_Vehicle();  // the third opens the offer
    ASSERT_EQ(r.gm().current_Status, GS::Halt);
    ASSERT_EQ(r.timeScale(), 0.2f);
    r.seconds(25);  // 5 s of slow-motion game time: braked to a stand
    const Vector3 stood = r.car()->transform().position();
    const Vector3 ahead = r.car()->transform().forward();
    EXPECT_LT(r.car()->speed, 0.3f);
    r.seconds(60);  // and no creeping backwards under the held brake
    EXPECT_LT(std::fabs(glm::dot(r.car()->transform().position() - stood, ahead)), 0.02f);
    EXPECT_FALSE(r.car()->reversing);
}

TEST(LevelRespawn, PressingOnWithoutMovingForThreeSecondsMakesTheRepositionButtonPulse) {
    LevelRun r("Level1");
    r.begin();
    // A wall across the road just ahead of the car at the start.
    GameObject& wall = r.w.createObject("Wall");
    wall.transform().setPosition(r.car()->transform().position() + r.car()->transform().forward() * 3.5f + Vector3(0, 1, 0));
    wall.transform().setRotation(r.car()->transform().rotation());
    wall.AddComponent<BoxCollider>().setSize({20, 2, 1});
    GameObject* button = r.w.find("RepositionButton");
    ASSERT_TRUE(button);
    const RepositionHint* hint = button->GetComponent<RepositionHint>();
    ASSERT_TRUE(hint);
    Input::system().setKey("up", true);
    r.seconds(1.5);  // at the wall by now
    EXPECT_FALSE(hint->pulsing()) << "not yet: pressed on for less than three seconds";
    float largest = 0;
    for (int f = 0; f < 60 * 5; ++f) {
        r.frames(1);
        const double t = 1.5 + (f + 1) / 60.0;
        if (!hint->pulsing()) largest = 0;
        largest = std::max(largest, button->transform().localScale().x);
        if (t > 5.5) break;
    }
    EXPECT_TRUE(hint->pulsing()) << "pressed on at the wall for three seconds";
    EXPECT_GT(largest, 1.1f) << "and the button swells";
    Input::system().setKey("up", false);
    r.seconds(0.5);
    EXPECT_FALSE(hint->pulsing()) << "let go, it stops";
    EXPECT_NEAR(button->transform().localScale().x, 1.f, 0.01f);
    // Moving freely with the gas held never pulses.
    LevelRun free("Level1");
    free.begin();
    Input::system().setKey("up", true);
    bool ever = false;
    for (int f = 0; f < 60 * 6; ++f) {
        free.frames(1);
        ever |= free.w.find("RepositionButton")->GetComponent<RepositionHint>()->pulsing();
    }
    Input::system().setKey("up", false);
    EXPECT_FALSE(ever);
}

}  // namespace
}  // namespace zel::test

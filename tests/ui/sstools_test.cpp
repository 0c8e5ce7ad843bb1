// Toasts: the template copy's position, and its removal after real time even while paused.
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/templates.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "ui/SSTools.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// Each test gets its own world with one toast component, asks it for messages and counts the live
// copies among the root objects as frames go by. The assets directory and log printing are global,
// so they are changed before each test and put back afterwards. Durations are checked in frames,
// sixty to a second.
struct ToastTest : ::testing::Test {
    std::filesystem::path previous = assetsDir();
    World world;
    SSTools* tools = nullptr;
    void SetUp() override {
        log::setPrint(false);
        setAssetsDir(ZEL_SOURCE_ASSETS);
        world.service<SceneManager>().loadBuildTable();
        tools = &world.createObject("Toasts").AddComponent<SSTools>();
        // One frame runs before the test body, so messages are requested from a component that is
        // already in a running world.
        runHeadlessFrames(world, 1);
    }
    void TearDown() override {
        setAssetsDir(previous);
        log::setPrint(true);
    }
    std::vector<GameObject*> toasts() const {
        std::vector<GameObject*> out;
        // Templates share the name with their copies, and a destroyed object may still be listed,
        // so both are filtered out.
        for (GameObject* go : world.rootObjects())
            if (go->name() == "Message" && !go->isTemplate() && !go->isDestroyed()) out.push_back(go);
        return out;
    }
};

TEST_F(ToastTest, PositionsTextAndRealTimeRemovalWhilePaused) {
    ASSERT_EQ(SSTools::instance.get(), tools);
    struct Case {
        SSTools::Position position;
        // A plain integer, cast at the call, so that a value outside the enumeration can be tried
        // as well.
        int time;
        Vector2 anchor, pos;
        int frames;  // on screen
    };
    const std::vector<Case> cases = {
        {SSTools::Position::top, 2, {0.5f, 1.f}, {0.5f, -100.f}, 60},
        {SSTools::Position::bottom, 1, {0.5f, 0.f}, {0.5f, 100.f}, 120},
        {SSTools::Position::bottom, 0, {0.5f, 0.f}, {0.5f, 100.f}, 180},
        {SSTools::Position::top, 7, {0.5f, 1.f}, {0.5f, -100.f}, 180},  // outside the enumeration: 3 s
    };
    // Game time stands still for every case, so a toast can leave only by counting real time.
    Time::setTimeScale(0);
    for (const Case& c : cases) {
        tools->ShowMessage("Congratulation, You have got 2000 free coins", c.position, static_cast<SSTools::Time>(c.time));
        auto shown = toasts();
        ASSERT_EQ(shown.size(), 1u);
        Transform& panel = *shown[0]->transform().child(0);
        auto* rect = panel.gameObject().GetComponent<ui::RectTransform>();
        EXPECT_EQ(rect->anchorMin(), c.anchor);
        EXPECT_EQ(rect->anchorMax(), c.anchor);
        EXPECT_EQ(rect->anchoredPosition(), c.pos);
        EXPECT_EQ(panel.child(0)->child(0)->gameObject().GetComponent<ui::Text>()->text,
                  "Congratulation, You have got 2000 free coins");
        // Brackets the removal by one frame on each side: for 60 frames the toast must still be
        // there after 59 and be gone after 61. The next case needs it gone, since it expects
        // exactly one toast.
        runHeadlessFrames(world, c.frames - 1);
        EXPECT_EQ(toasts().size(), 1u) << c.time;
        runHeadlessFrames(world, 2);
        EXPECT_TRUE(toasts().empty()) << c.time;
    }
}

TEST_F(ToastTest, TwoMessagesEachLeaveAfterTheirOwnDuration) {
    tools->ShowMessage("a", SSTools::Position::bottom, SSTools::Time::twoSecond);
    tools->ShowMessage("b", SSTools::Position::top, SSTools::Time::oneSecond);
    EXPECT_EQ(toasts().size(), 2u);
    // 61 frames are past the 60 of "b" but short of the 120 of "a", so the message shown first
    // must outlive the second.
    runHeadlessFrames(world, 61);
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts()[0]->transform().child(0)->child(0)->child(0)->gameObject().GetComponent<ui::Text>()->text, "a");
    runHeadlessFrames(world, 60);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(ToastTest, MissingTemplateStructureShowsNothing) {
    GameObject* tmpl = LoadTemplate("Message");
    ASSERT_NE(tmpl, nullptr);
    // This reaches ShowMessage only if it copies the same loaded template. It must then leave no
    // half-built copy among the root objects.
    tmpl->transform().child(0)->child(0)->setParent(nullptr);  // label branch gone
    tools->ShowMessage("x", SSTools::Position::top, SSTools::Time::oneSecond);
    EXPECT_TRUE(toasts().empty());
}

}  // namespace

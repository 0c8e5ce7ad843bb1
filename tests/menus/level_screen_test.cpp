// The level selection: locks, the level highlighted from the last completion, picks, the way
// back from a level, Next to the garage and the list's buttons growing while it scrolls.
#include "support/game_world.h"

#include "data/level_table.h"
#include "platform/ui/navigation.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/text.h"

namespace zel {
namespace {

class LevelScreen : public test::GameWorld {
protected:
    // Opens the menu straight on the level list, as on the way back from a level.
    Level_Screen& open(const std::function<void(data_utility&)>& setup = {}) {
        Game_Manager::isLevelShow = true;
        store(setup);
        load("Menu");
        seconds(0.3);  // the locks and the way back are handled 0.1 s after opening
        return *Level_Screen::instance;
    }
    float scaleOf(int level) { return world.find("Level" + std::to_string(level))->transform().localScale().x; }
    bool locked(int level) { return active("Level" + std::to_string(level) + "/Lock"); }
};

TEST_F(LevelScreen, HighlightsTheLevelAfterTheLastCompletedAndShowsTheLocks) {
    struct Case {
        const char* played;  // "" = never written
        int unlocked;        // levels 1 … unlocked are open
        int enlarged;
    } cases[] = {{"", 1, 1}, {"Level3", 4, 4}};
    for (const Case& c : cases) {
        data_utility::instance.reset();
        if (*c.played) Prefs::instance().SetString("LevelPlayed", c.played);
        open([&](data_utility& d) {
            int* flags[] = {&d.level1, &d.level2, &d.level3, &d.level4, &d.level5, &d.level6};
            for (int k = 0; k < 6; ++k) *flags[k] = k < c.unlocked ? 1 : 0;
        });
        EXPECT_EQ(Prefs::instance().GetString("LevelPlayed"), *c.played ? c.played : "Level0");
        for (int k = 1; k <= 6; ++k) {
            EXPECT_EQ(locked(k), k > c.unlocked) << "level " << k << " after " << c.played;
            EXPECT_FLOAT_EQ(scaleOf(k), k == c.enlarged ? 1.2f : 1.f) << "level " << k << " after " << c.played;
        }
        EXPECT_FALSE(locked(7)) << "levels without a lock state are open in the scene";
    }
}

TEST_F(LevelScreen, FinishedLevelsShowTheirBestTimeOverEveryCar) {
    Prefs& p = Prefs::instance();
    p.SetFloat("BestTime_Level2_Car0", 45.5f);
    p.SetFloat("BestTime_Level2_Car3", 39.66f);
    p.SetFloat("BestTime_Level3_Car9", 125.004f);
    p.SetString("BestTime_Level4_Car1", "fast");  // another type: no time
    p.SetFloat("BestTime_Level5_Car2", -3.f);      // no run gives that
    open([](data_utility& d) { d.level2 = d.level3 = d.level4 = d.level5 = 1; });
    auto text = [&](int level) -> std::string {
        GameObject* go = find("Level" + std::to_string(level) + "/BestTime");
        auto* t = go ? go->GetComponent<ui::Text>() : nullptr;
        return t ? t->text : "<hidden>";
    };
    EXPECT_EQ(text(1), "<hidden>");
    EXPECT_EQ(text(2), "Best 0:39.66");
    EXPECT_EQ(text(3), "Best 2:05.00");
    EXPECT_EQ(text(4), "<hidden>");
    EXPECT_EQ(text(5), "<hidden>");
}

// A finished level is one with a best time, one whose completion opened the next level, or the
// last completed one; an open level not yet finished and a locked one wear no mark.
TEST_F(LevelScreen, OnlyFinishedLevelsWearTheFinishedMark) {
    Prefs& p = Prefs::instance();
    p.SetString("LevelPlayed", "Level3");
    p.SetFloat("BestTime_Level9_Car4", 150.f);
    open([](data_utility& d) { d.level2 = d.level3 = d.level4 = 1; });  // Level1 … Level3 completed
    for (int k = 1; k <= static_cast<int>(levelTable().size()); ++k)
        EXPECT_EQ(active("Level" + std::to_string(k) + "/Face/Finished"), k <= 3 || k == 9) << "level " << k;
}

// "More levels soon" is not seen beside the first levels: it ends the row, after the last tile.
TEST_F(LevelScreen, MoreLevelsSoonEndsTheListAfterTheLastLevel) {
    open();
    auto rect = [&](const std::string& name) { return world.find(name)->GetComponent<ui::RectTransform>()->screenRect(); };
    const ui::Rect more = rect("MoreLevels"), last = rect(levelTable().back().scene);
    const ui::Rect view = rect("View");
    EXPECT_GT(more.xMin(), last.xMax()) << "after the last tile";
    EXPECT_GT(more.xMin(), view.xMax()) << "out of sight while the list shows its first levels";
    // Scrolled to the end, it is in the view, wholly.
    Level_Screen::instance->level_scrollbar->setValue(1.f);
    seconds(0.1);
    const ui::Rect seen = rect("MoreLevels");
    EXPECT_GE(seen.xMin(), view.xMin());
    EXPECT_LE(seen.xMax(), view.xMax() + 0.5f);
    EXPECT_GT(seen.xMin(), rect(levelTable().back().scene).xMax());
    // Back at the start, the keys walk the focus to the last tile: that brings it into sight too.
    Level_Screen::instance->level_scrollbar->setValue(0.f);
    seconds(0.1);
    ASSERT_GT(rect("MoreLevels").xMin(), view.xMax());
    auto& nav = world.service<ui::Navigation>();
    GameObject* lastTile = world.find(levelTable().back().scene);
    for (int i = 0; i < 20 && !(nav.focused() && &nav.focused()->gameObject() == lastTile); ++i) key("right");
    ASSERT_TRUE(nav.focused() && &nav.focused()->gameObject() == lastTile);
    seconds(0.1);
    EXPECT_GE(rect("MoreLevels").xMin(), view.xMin());
    EXPECT_LE(rect("MoreLevels").xMax(), view.xMax() + 0.5f);
    EXPECT_GE(rect(levelTable().back().scene).xMin(), view.xMin()) << "the last tile stays in sight";
}

TEST_F(LevelScreen, PicksMoveTheHighlightAndLockedLevelsDoNothing) {
    open([](data_utility& d) { d.level2 = 1; });
    seconds(1.0);
    EXPECT_FALSE(active("Next")) << "Next waits for a pick";
    click("Level5");  // locked
    EXPECT_FALSE(active("Next"));
    EXPECT_EQ(Store_Manager::selected_level, "");
    click("Level2");
    click("Level1");
    EXPECT_FLOAT_EQ(scaleOf(1), 1.2f);
    EXPECT_FLOAT_EQ(scaleOf(2), 1.f);
    EXPECT_EQ(Store_Manager::selected_level, "Level1");
    EXPECT_TRUE(active("Next"));
    Level_Screen::instance->Load_level("Level7");  // no lock state: accepted
    EXPECT_EQ(Store_Manager::selected_level, "Level7");
    EXPECT_EQ(Level_Screen::instance->val, 7);

    click("Next");
    EXPECT_TRUE(active("LoadingPanel"));
    seconds(3.9);
    EXPECT_EQ(scene(), "Menu");
    seconds(0.2);
    EXPECT_EQ(scene(), "Store");
}

TEST_F(LevelScreen, TheWayBackFromALevelScrollsToTheLaterLevels) {
    for (const char* next : {"Level5", "Level3"}) {
        data_utility::instance.reset();
        Game_Manager::isLoadingADShow = true;
        Game_Manager::next_level = next;
        Level_Screen& ls = open([](data_utility& d) { d.level2 = d.level3 = d.level4 = d.level5 = 1; });
        const bool slides = std::string(next) == "Level5";
        EXPECT_NEAR(ls.level_scrollbar->value(), slides ? 0.51f : 0.f, 1e-5) << next;
        auto* view = world.find("View")->GetComponent<ui::ScrollRect>();
        EXPECT_NEAR(view->horizontalNormalizedPosition(), slides ? 0.51f : 0.f, 1e-3) << "the list follows its bar";
        // The first pick consumes the way-back flag.
        click(next);
        EXPECT_FALSE(Game_Manager::isLoadingADShow) << next;
    }
}

// Back from completing Level4 the list scrolls to the later levels on its own: that is no scroll
// of the player's, so the sizes stay as the way back sets them (Level5, the next to play, the
// only one enlarged) and the tile nearest the middle does not take its place.
TEST_F(LevelScreen, TheWayBackPresentsTheNextLevelAlsoWhenTheListScrollsToIt) {
    Prefs::instance().SetString("LevelPlayed", "Level4");
    Game_Manager::isLoadingADShow = true;
    Game_Manager::next_level = "Level5";
    Level_Screen& ls = open([](data_utility& d) { d.level2 = d.level3 = d.level4 = d.level5 = 1; });
    seconds(1.0);
    ASSERT_NEAR(ls.level_scrollbar->value(), 0.51f, 1e-5);
    for (int k = 1; k <= static_cast<int>(levelTable().size()); ++k)
        EXPECT_FLOAT_EQ(scaleOf(k), k == 5 ? 1.2f : 1.f) << "level " << k;
    // And it is in sight.
    auto rect = [&](const std::string& name) { return world.find(name)->GetComponent<ui::RectTransform>()->screenRect(); };
    const ui::Rect tile = rect("Level5"), view = rect("View");
    EXPECT_GE(tile.xMin(), view.xMin());
    EXPECT_LE(tile.xMax(), view.xMax());
}

TEST_F(LevelScreen, ButtonsGrowTowardsTheMiddleFifthWhileTheListScrolls) {
    Level_Screen& ls = open();
    // Three buttons placed by hand: on the boundary (2w), one pixel right of it, far left.
    const float w = 1280.f / 5.f;
    auto place = [&](int level, float x) {
        auto* rt = world.find("Level" + std::to_string(level))->GetComponent<ui::RectTransform>();
        const float now = rt->screenCenter().x;
        const float perPixel = rt->space().scale.x / rt->localScale().x;
        rt->setAnchoredPosition(rt->anchoredPosition() + Vector2((x - now) / perPixel, 0.f));
        world.find("Level" + std::to_string(level))->transform().setLocalScale(Vector3(1, 1, 0));
    };
    place(1, 2 * w);
    place(2, 2 * w + 1);
    place(3, 40);
    ls.UpdatePlayerSizeInRectView();
    EXPECT_FLOAT_EQ(scaleOf(1), 1.f) << "exactly on the boundary: kept";
    EXPECT_GT(scaleOf(2), 1.f);
    EXPECT_LT(scaleOf(3), 1.f);
    // Dragging the list drives it every frame; left alone the list stops changing the sizes.
    auto& ui = world.service<ui::UiSystem>();
    const Vector2 at = world.find("View")->GetComponent<ui::RectTransform>()->screenCenter();
    ui.pointerDown(0, at);
    for (int i = 1; i <= 20; ++i) {
        ui.pointerMove(0, at - Vector2(10.f * i, 0.f));
        seconds(1.0 / 60);
    }
    ui.pointerUp(0, at - Vector2(200.f, 0.f));
    seconds(1.0);
    auto scale = [&](const LevelEntry& l) { return world.find(l.scene)->transform().localScale().x; };
    std::vector<float> settled;
    for (const LevelEntry& l : levelTable()) settled.push_back(scale(l));
    seconds(1.0);
    for (size_t k = 0; k < levelTable().size(); ++k) EXPECT_FLOAT_EQ(scale(levelTable()[k]), settled[k]) << k;
    int middle = 0;
    for (const LevelEntry& l : levelTable()) {
        const float x = world.find(l.scene)->GetComponent<ui::RectTransform>()->screenCenter().x;
        if (x > 2 * w + 80 && x < 3 * w - 80) {
            EXPECT_GT(scale(l), 1.1f) << l.scene;
            ++middle;
        }
    }
    EXPECT_GE(middle, 1);
}

}  // namespace
}  // namespace zel

/*
 * Checks which graphic a screen point reaches and how that decides where a click goes. Raycasts
 * are compared with the draw order: what is drawn last is hit first, unless a group, a mask, a
 * disabled part or a switched-off raycastTarget takes it out. The later tests go through
 * UiSystem::click, which reports whether an object could be aimed at, and that is separate from
 * whether the object receives the click.
 */
#include "platform/ui/button.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/draw_order.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/ui_system.h"
#include "ui_test_util.h"

#include <functional>

using namespace zel;
using namespace zel::ui;
using namespace zel::ui::test;

namespace {

using UiHitTest = UiTest;

// What is hit where two images overlap, after changing the top one (or its parent).
struct OverlapCase {
    const char* name;
    // Runs after both images exist and before the raycast. It gets the parent too, so a case can
    // act on the image itself or from above it.
    std::function<void(Image& top, GameObject& topParent)> change;
    bool topWins;
};

TEST_F(UiHitTest, OverlapTable) {
    const OverlapCase cases[] = {
        {"plain: the later sibling is on top", [](Image&, GameObject&) {}, true},
        {"transparent colour still blocks", [](Image& t, GameObject&) { t.color.a = 0; }, true},
        {"group alpha 0 still blocks", [](Image&, GameObject& p) { p.AddComponent<CanvasGroup>().alpha = 0; }, true},
        {"raycastTarget off lets through", [](Image& t, GameObject&) { t.raycastTarget = false; }, false},
        {"group not blocking lets through",
         [](Image& t, GameObject&) { t.gameObject().AddComponent<CanvasGroup>().blocksRaycasts = false; }, false},
        {"parent group not blocking lets through",
         [](Image&, GameObject& p) { p.AddComponent<CanvasGroup>().blocksRaycasts = false; }, false},
        {"disabled group does nothing",
         [](Image&, GameObject& p) {
             auto& g = p.AddComponent<CanvasGroup>();
             g.blocksRaycasts = false;
             g.setEnabled(false);
         },
         true},
        {"inactive object does not hit", [](Image& t, GameObject&) { t.gameObject().SetActive(false); }, false},
        {"inactive parent does not hit", [](Image&, GameObject& p) { p.SetActive(false); }, false},
        {"disabled graphic does not hit", [](Image& t, GameObject&) { t.setEnabled(false); }, false},
        {"moved below its sibling", [](Image&, GameObject& p) { p.transform().setSiblingIndex(0); }, false},
    };
    for (const OverlapCase& c : cases) {
        GameObject& cv = canvas(std::string("Canvas ") + c.name);
        Image& bottom = image(cv, "Bottom", at(100, 100, 200, 200));
        // The panel has no graphic, so it can never be the hit itself. It only gives the cases a
        // parent to change.
        GameObject& topParent = rect(cv, "TopPanel", fill());
        Image& top = image(topParent, "Top", at(150, 150, 200, 200));
        c.change(top, topParent);
        // Top covers 150 to 350 and Bottom 100 to 300 on both axes, so (200, 200) lies in both.
        // The cast gives the two arms of the conditional a common pointer type.
        EXPECT_EQ(raycast(world, {200, 200}), c.topWins ? static_cast<Graphic*>(&top) : &bottom) << c.name;
        // Outside the top image only the bottom one is there.
        EXPECT_EQ(raycast(world, {120, 120}), &bottom) << c.name;
        // The canvas must be gone before the next case, or its images would lie under the same
        // points.
        world.destroy(cv);
        world.endFrame();
    }
}

TEST_F(UiHitTest, CanvasesBySortingOrderThenCreation) {
    GameObject& high = canvas("High", 5);
    GameObject& lowA = canvas("LowA", 0);
    GameObject& lowB = canvas("LowB", 0);
    Image& h = image(high, "H", fill());
    Image& a = image(lowA, "A", fill());
    Image& b = image(lowB, "B", fill());
    Image& panel = image(lowB, "Panel", at(0, 0, 400, 300));
    Image& label = image(panel.gameObject(), "Label", fill());  // children draw over their parent

    // LowA and LowB share order 0, so the one created first is drawn first. High was created
    // before both but has order 5, so it comes last.
    EXPECT_EQ(drawOrder(world), (std::vector<Graphic*>{&a, &b, &panel, &label, &h}));
    EXPECT_EQ(raycast(world, {100, 100}), &h);
    // Changing the order on a live canvas takes effect at the next raycast: High drops from the
    // top to the bottom.
    high.GetComponent<Canvas>()->sortingOrder = -1;
    EXPECT_EQ(raycast(world, {100, 100}), &label);
    // The panel and its label end at x = 400 and y = 300, so only the full-size image of LowB is
    // left here.
    EXPECT_EQ(raycast(world, {700, 500}), &b);
    // A disabled canvas takes all its graphics out of both the hit test and the draw order.
    lowB.GetComponent<Canvas>()->setEnabled(false);
    EXPECT_EQ(raycast(world, {100, 100}), &a);
    EXPECT_EQ(drawOrder(world), (std::vector<Graphic*>{&h, &a}));
    // Off the screen nothing is hit, even where a rectangle reaches.
    EXPECT_EQ(raycast(world, {-1, 100}), nullptr);
    // The screen is 600 high and its upper edge does not belong to it, so y = 600 is already
    // outside.
    EXPECT_EQ(raycast(world, {100, 600}), nullptr);
}

TEST_F(UiHitTest, MaskClipsWhatLiesBeneathIt) {
    GameObject& cv = canvas();
    Image& back = image(cv, "Back", fill());
    Image& view = image(cv, "View", at(100, 100, 200, 200));
    view.gameObject().AddComponent<RectMask>();
    // In screen pixels this mask covers 120 to 280 on both axes, and the item below starts at 170
    // and reaches to 470.
    GameObject& inner = rect(view.gameObject(), "Inner", at(20, 20, 160, 160));
    inner.AddComponent<RectMask>();
    Image& item = image(inner, "Item", at(50, 50, 300, 300));  // reaches out of both masks

    EXPECT_EQ(raycast(world, {200, 200}), &item);
    EXPECT_EQ(raycast(world, {290, 290}), &view);  // inside the view, outside the inner mask
    EXPECT_EQ(raycast(world, {350, 350}), &back);  // the item's rectangle, outside every mask
    const std::vector<DrawItem> items = drawList(world);
    // Back, View and Item: the inner object has a mask but no graphic, so it adds no entry.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[1].clipped);  // the mask's own graphic is whole
    EXPECT_TRUE(items[2].clipped);
    // The clip is the overlap of both masks: 100 to 300 cut by 120 to 280 leaves 160 px from 120.
    expectRect(items[2].clip, {120, 120, 160, 160}, "nested masks");
    inner.GetComponent<RectMask>()->setEnabled(false);
    // Only the outer mask is left, which reaches to 300, so the item shows at 290 again.
    EXPECT_EQ(raycast(world, {290, 290}), &item);
}

TEST_F(UiHitTest, BlockerSwallowsClick) {
    GameObject& cv = canvas();
    Image& bg = image(cv, "Button", at(300, 250, 200, 100));
    auto& button = bg.gameObject().AddComponent<Button>();
    image(bg.gameObject(), "Icon", at(10, 10, 50, 50));  // a child graphic: its click goes to the button
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });
    auto& ui = world.service<UiSystem>();

    EXPECT_TRUE(ui.click(bg.gameObject()));
    EXPECT_EQ(clicks, 1);
    ui.pointerDown(0, {320, 270});  // on the icon
    ui.pointerUp(0, {320, 270});
    EXPECT_EQ(clicks, 2);

    Image& shade = image(cv, "Shade", fill());
    shade.color = Color{0, 0, 0, 0};
    std::string why;
    // True means only that the object could be aimed at, so the click count is what shows whether
    // it arrived.
    EXPECT_TRUE(ui.click(bg.gameObject(), &why));  // aimed fine, swallowed by the shade
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(ui.objectAt({400, 300}), &shade.gameObject());
    // With raycastTarget off the shade still lies on top, but the same click gets through to the
    // button.
    shade.raycastTarget = false;
    EXPECT_TRUE(ui.click(bg.gameObject()));
    EXPECT_EQ(clicks, 3);
}

TEST_F(UiHitTest, ClickRefusesWhatCannotBeAimedAt) {
    GameObject& cv = canvas();
    GameObject& plain = world.createObject("Plain", &cv.transform());
    GameObject& off = rect(cv, "Off", at(900, 100, 50, 50));
    GameObject& hidden = rect(cv, "Hidden", at(100, 100, 50, 50));
    hidden.SetActive(false);
    GameObject& loose = world.createObject("Loose");
    loose.AddComponent<RectTransform>();
    auto& ui = world.service<UiSystem>();
    // Each object fails for its own reason, and the message must name it. Loose has a
    // RectTransform but no canvas above it, while Plain is the opposite.
    const std::pair<GameObject*, const char*> cases[] = {
        {&plain, "has no RectTransform"}, {&off, "outside the 800x600 screen"},
        {&hidden, "is inactive"}, {&loose, "not under an enabled Canvas"}};
    for (auto [go, reason] : cases) {
        std::string why;
        EXPECT_FALSE(ui.click(*go, &why)) << go->name();
        // Only a part of the message is compared, so the rest of its wording is free to change.
        EXPECT_NE(why.find(reason), std::string::npos) << why;
    }
}

}  // namespace

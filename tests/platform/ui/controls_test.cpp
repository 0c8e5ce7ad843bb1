/*
 * Drives buttons, sliders, dropdowns, scrollbars and scroll views through real pointer events and
 * through their own setters, and checks that both routes obey the same rules. A test builds a
 * canvas, places controls at fixed pixels, then sends presses, moves and releases to the UiSystem.
 * Listeners record into local counters and vectors, so the checks cover which changes are
 * announced as well as the final value. The expected numbers follow from the pixel geometry, so
 * moving or resizing a control means working them out again.
 */
#include "platform/ui/button.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_system.h"
#include "ui_test_util.h"

#include <cmath>
#include <functional>

using namespace zel;
using namespace zel::ui;
using namespace zel::ui::test;

namespace {

using UiControls = UiTest;

TEST_F(UiControls, ButtonRespondsOnlyWhenItMay) {
    struct Case {
        const char* name;
        std::function<void(Button&, GameObject& panel)> change;
        bool clickAccepted;  // UiSystem::click could aim at it
        // Applies to the pointer click and to press() alike, so a refused button must stay silent
        // on both routes.
        bool fires;
    };
    const Case cases[] = {
        {"normal", [](Button&, GameObject&) {}, true, true},
        {"not interactable", [](Button& b, GameObject&) { b.interactable = false; }, true, false},
        {"component disabled", [](Button& b, GameObject&) { b.setEnabled(false); }, true, false},
        {"group not interactable", [](Button&, GameObject& p) { p.AddComponent<CanvasGroup>().interactable = false; }, true, false},
        {"inner group ignores the outer one",
         [](Button& b, GameObject& p) {
             p.AddComponent<CanvasGroup>().interactable = false;
             // The button's own group cuts the chain upwards, so the panel's interactable = false
             // does not reach it.
             b.gameObject().AddComponent<CanvasGroup>().ignoreParentGroups = true;
         },
         true, true},
        {"object inactive", [](Button& b, GameObject&) { b.gameObject().SetActive(false); }, false, false},
    };
    auto& ui = world.service<UiSystem>();
    for (const Case& c : cases) {
        GameObject& cv = canvas();
        GameObject& panel = rect(cv, "Panel", fill());
        Image& img = image(panel, "Button", at(300, 250, 200, 100));
        auto& button = img.gameObject().AddComponent<Button>();
        int clicks = 0;
        button.onClick.addListener([&] { ++clicks; });
        c.change(button, panel);

        // A button that refuses to work can still be aimed at: click returns true for a disabled
        // one and false only for the inactive object.
        EXPECT_EQ(ui.click(img.gameObject()), c.clickAccepted) << c.name;
        EXPECT_EQ(button.press(), c.fires) << c.name;  // from code, the same rule
        // Two calls are expected from a working button, one from the click and one from press().
        EXPECT_EQ(clicks, c.fires ? 2 : 0) << c.name;
        EXPECT_EQ(button.state() == SelectionState::Disabled, !c.fires) << c.name;
        // The next case puts its button at the same pixels, so this canvas has to go first. Its
        // listener also refers to the clicks counter of this pass.
        world.destroy(cv);
        world.endFrame();
    }
}

TEST_F(UiControls, SliderKeepsItsValueInRange) {
    struct Case {
        float min, max;
        bool whole;
        float set;
        float want;
    };
    // A range may run backwards: from 10 to 0, setting 12 gives 10 and 5 stays 5. With whole
    // numbers the result must also lie inside the range: for 0.5 to 2.5, setting 2.5 gives 2,
    // because 3 would be past the end.
    const Case cases[] = {
        {0, 1, false, 0.25f, 0.25f}, {0, 1, false, 2, 1},       {0, 1, false, -3, 0},
        {0, 10, true, 3.4f, 3},      {0, 10, true, 3.6f, 4},     {0, 10, true, 11, 10},
        {10, 0, false, 12, 10},      {10, 0, false, 5, 5},       {0.5f, 2.5f, true, 2.5f, 2},
        {0, 1, false, NAN, 0.5f},  // not a number: ignored, the value stays
    };
    for (const Case& c : cases) {
        Slider s;
        s.setValueWithoutNotify(0.5f);
        s.setMinValue(c.min);
        s.setMaxValue(c.max);
        s.setWholeNumbers(c.whole);
        // The range setters may have moved the value, so it is set again once the range is final.
        s.setValueWithoutNotify(0.5f);
        // Read back instead of assumed to be 0.5, since whole numbers or the lower limit can shift
        // it.
        const float start = s.value();
        std::vector<float> heard;
        s.onValueChanged.addListener([&](float v) { heard.push_back(v); });
        s.setValue(c.set);
        EXPECT_EQ(s.value(), c.want) << c.min << ".." << c.max << " set " << c.set;
        // A listener hears the corrected value, not the requested one: setting 2 in 0 to 1 reports
        // 1. In the NaN case start and want are both 0.5, so nothing may be heard.
        EXPECT_EQ(heard, c.want == start ? std::vector<float>{} : std::vector<float>{c.want}) << c.set;
    }

    Slider s;
    std::vector<float> heard;
    s.onValueChanged.addListener([&](float v) { heard.push_back(v); });
    s.setValueWithoutNotify(0.75f);
    s.setValue(0.75f);  // unchanged: no call
    EXPECT_TRUE(heard.empty());
    s.setMaxValue(0.5f);  // the range moved the value: a call
    EXPECT_EQ(heard, std::vector<float>{0.5f});
    // The value 0.5 now equals the maximum, so its share of the range is 1.
    EXPECT_EQ(s.normalizedValue(), 1.f);
}

TEST_F(UiControls, SliderFollowsThePointer) {
    GameObject& cv = canvas();
    Image& track = image(cv, "Track", at(100, 100, 400, 40));
    auto& s = track.gameObject().AddComponent<Slider>();
    s.setMaxValue(100);
    auto& ui = world.service<UiSystem>();
    // The track spans x 100 to 500, so x = 200 is a quarter of the way: 25 of 100.
    ui.pointerDown(0, {200, 120});
    EXPECT_EQ(s.value(), 25.f);
    EXPECT_TRUE(s.isPressed());
    ui.pointerMove(0, {400, 500});  // dragging keeps following, even off the track
    EXPECT_EQ(s.value(), 75.f);
    // Beyond the right end the value stops at the maximum.
    ui.pointerMove(0, {900, 500});
    EXPECT_EQ(s.value(), 100.f);
    ui.pointerUp(0, {900, 500});
    EXPECT_FALSE(s.isPressed());
    s.direction = SliderDirection::RightToLeft;
    ui.pointerDown(1, {200, 120});
    ui.pointerUp(1, {200, 120});
    // Measured from the right end, x = 200 lies 300 of 400 px along, which gives 75.
    EXPECT_EQ(s.value(), 75.f);
}

TEST_F(UiControls, DropdownChoosesAnOption) {
    GameObject& cv = canvas();
    Image& box = image(cv, "Quality", at(100, 100, 200, 40));
    auto& dd = box.gameObject().AddComponent<Dropdown>();
    Text& caption = rect(box.gameObject(), "Caption", fill()).AddComponent<Text>();
    dd.captionText = &caption;
    dd.setOptions({"Low", "Medium", "High"});
    // Setting the options fills the caption at once, before any choice is made.
    EXPECT_EQ(caption.text, "Low");
    std::vector<int> heard;
    dd.onValueChanged.addListener([&](int i) { heard.push_back(i); });

    dd.setValue(2);
    dd.setValue(2);   // unchanged
    dd.setValue(9);   // kept in range: stays at the last option
    // Moves the value to 1 unheard, so that select(0) below is a real change and gets reported.
    dd.setValueWithoutNotify(1);
    // Unlike setValue, which brings 9 back into range, select refuses an index that is not there
    // and changes nothing.
    EXPECT_FALSE(dd.select(3));
    EXPECT_FALSE(dd.select(-1));
    EXPECT_TRUE(dd.select(0));
    EXPECT_EQ(heard, (std::vector<int>{2, 0}));
    EXPECT_EQ(caption.text, "Low");

    auto& ui = world.service<UiSystem>();
    ASSERT_TRUE(ui.click(box.gameObject()));  // the caption is hit; the dropdown gets the click
    EXPECT_TRUE(dd.isExpanded());
    ASSERT_TRUE(ui.click(box.gameObject()));
    EXPECT_FALSE(dd.isExpanded());
    // The index is 0 before and after, yet the caption must still take the new text.
    dd.setOptions({"Only"});
    EXPECT_EQ(dd.value(), 0);
    EXPECT_EQ(caption.text, "Only");
    dd.clearOptions();
    EXPECT_EQ(dd.value(), 0);
    EXPECT_EQ(caption.text, "");
    ASSERT_TRUE(ui.click(box.gameObject()));
    EXPECT_FALSE(dd.isExpanded());  // nothing to show
}

TEST_F(UiControls, ScrollbarSnapsAndDrags) {
    GameObject& cv = canvas();
    Image& bar = image(cv, "Bar", at(100, 100, 400, 20));
    auto& sb = bar.gameObject().AddComponent<Scrollbar>();
    sb.setSize(0.5f);  // the handle travels 200 px
    std::vector<float> heard;
    sb.onValueChanged.addListener([&](float v) { heard.push_back(v); });
    auto& ui = world.service<UiSystem>();
    // At value 0 the handle covers x 100 to 300 and this is its middle, so the press alone changes
    // nothing. The move of 100 px is then half of the 200 px travel.
    ui.pointerDown(0, {200, 110});
    ui.pointerMove(0, {300, 110});
    EXPECT_FLOAT_EQ(sb.value(), 0.5f);
    // The release position counts too: it lies past the end, so the value stops at 1.
    ui.pointerUp(0, {700, 110});
    EXPECT_FLOAT_EQ(sb.value(), 1.f);
    sb.setNumberOfSteps(3);
    sb.setValue(0.3f);
    // Three steps allow 0, 0.5 and 1, and 0.3 is nearest to 0.5.
    EXPECT_FLOAT_EQ(sb.value(), 0.5f);
    EXPECT_EQ(heard, (std::vector<float>{0.5f, 1.f, 0.5f}));
}

}  // namespace

TEST_F(UiControls, OpenDropdownListTakesPressesOnItsRows) {
    GameObject& cv = canvas();
    Image& box = image(cv, "Quality", at(100, 400, 200, 40));  // rows below: y 360, 320, 280
    auto& dd = box.gameObject().AddComponent<Dropdown>();
    dd.setOptions({"Low", "Medium", "High"});
    Image& below = image(cv, "Below", at(100, 250, 200, 100));  // under the open list's rows
    auto& behind = below.gameObject().AddComponent<Button>();
    int behindClicks = 0;
    behind.onClick.addListener([&] { ++behindClicks; });
    std::vector<int> heard;
    dd.onValueChanged.addListener([&](int i) { heard.push_back(i); });
    auto& ui = world.service<UiSystem>();

    ASSERT_TRUE(ui.click(box.gameObject()));
    ASSERT_TRUE(dd.isExpanded());
    // The third row covers y 280 to 320, so y = 300 falls in it, and also inside the button at y
    // 250 to 350.
    EXPECT_EQ(dd.optionAt({200, 300}), 2);
    // The row lies over the button: the list takes the press, the button gets nothing.
    ui.pointerDown(0, {200, 300});
    ui.pointerUp(0, {200, 300});
    EXPECT_EQ(dd.value(), 2);
    EXPECT_FALSE(dd.isExpanded());
    EXPECT_EQ(heard, (std::vector<int>{2}));
    EXPECT_EQ(behindClicks, 0);

    // Released on another row: nothing is chosen. A press elsewhere closes the list.
    ui.click(box.gameObject());
    // Pressed on the first row (y 360 to 400) and released on the third.
    ui.pointerDown(0, {200, 375});
    ui.pointerUp(0, {200, 300});
    EXPECT_EQ(dd.value(), 2);
    EXPECT_TRUE(dd.isExpanded());
    ui.pointerDown(0, {700, 50});
    ui.pointerUp(0, {700, 50});
    EXPECT_FALSE(dd.isExpanded());
    // Closed, the rows are gone: the button below is reachable again.
    ui.pointerDown(0, {200, 300});
    ui.pointerUp(0, {200, 300});
    EXPECT_EQ(behindClicks, 1);
}

namespace {

TEST_F(UiControls, ScrollViewAndItsScrollbarFollowEachOther) {
    GameObject& cv = canvas();
    GameObject& view = image(cv, "View", at(100, 200, 400, 100)).gameObject();
    auto& scroll = view.AddComponent<ScrollRect>();
    GameObject& content = rect(view, "Content", at(0, 0, 1600, 100));
    scroll.content = content.GetComponent<RectTransform>();
    Image& bar = image(cv, "Bar", at(100, 150, 400, 20));
    auto& sb = bar.gameObject().AddComponent<Scrollbar>();
    scroll.horizontalScrollbar = &sb;
    scroll.awake();  // a scene sets the field before the view wakes up
    // The view is 400 px wide and the content 1600, so 400 / 1600 = 0.25.
    EXPECT_FLOAT_EQ(sb.size(), 0.25f) << "the handle shows the visible share";

    sb.setValue(1.f);
    // At the far end the content's right edge meets the view's right edge, 100 + 400 = 500.
    EXPECT_NEAR(content.GetComponent<RectTransform>()->screenRect().xMax(), 500.f, 1e-3f) << "the bar moves the view";
    auto& ui = world.service<UiSystem>();
    ui.pointerDown(0, {300, 250});
    ui.pointerMove(0, {700, 250});  // dragged right by 400 px of the 1200 px travel
    ui.pointerUp(0, {700, 250});
    // The position was 1, so dragging back 400 of 1200 px leaves 800 / 1200.
    EXPECT_NEAR(scroll.horizontalNormalizedPosition(), 2.f / 3.f, 1e-5f);
    EXPECT_NEAR(sb.value(), 2.f / 3.f, 1e-5f) << "the view moves the bar";
    scroll.setHorizontalNormalizedPosition(0.51f);
    EXPECT_NEAR(sb.value(), 0.51f, 1e-5f);
}

TEST_F(UiControls, DropdownOpensUpwardsWhenTheScreenEndsBelow) {
    GameObject& cv = canvas();
    auto& low = image(cv, "Low", at(100, 60, 200, 40)).gameObject().AddComponent<Dropdown>();
    low.setOptions({"0", "1", "2", "3", "4", "5"});
    low.show();
    // Six rows of 40 px do not fit under y = 60: they go above, the first at the top.
    EXPECT_NEAR(low.optionRect(0).y, 100.f + 5 * 40.f, 1e-3f);
    EXPECT_NEAR(low.optionRect(5).y, 100.f, 1e-3f);
    // The last row sits directly on the box's top edge and covers y 100 to 140.
    EXPECT_EQ(low.optionAt({200, 120}), 5);
    auto& high = image(cv, "High", at(100, 500, 200, 40)).gameObject().AddComponent<Dropdown>();
    high.setOptions({"0", "1"});
    // The list was never shown: optionRect works out the rows for a closed dropdown as well. The
    // second row's bottom is 500 - 2 * 40 = 420.
    EXPECT_NEAR(high.optionRect(1).y, 420.f, 1e-3f) << "room below: the list opens downwards";
}

}  // namespace

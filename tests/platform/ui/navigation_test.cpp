// Keyboard and controller focus: which control gets it, where the arrows take it, what the
// submit and cancel keys do, and that pointer players never see it.
#include "platform/app/frame.h"
#include "platform/input/input.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/navigation.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_system.h"
#include "ui_test_util.h"

#include <map>

using namespace zel;
using namespace zel::ui;
using namespace zel::ui::test;

namespace {

// A UiTest fixture for focus tests. It records clicks under each button's name and reads the focus
// back by object name, so the tests compare plain strings instead of pointers.
class UiNavigation : public UiTest {
protected:
    // Coordinates are measured from the parent's bottom-left corner, so a larger y is further up.
    // Clicks are counted by name: two buttons of the same name in one test would share a counter.
    Button& button(GameObject& parent, const std::string& name, const Place& p, int priority = 0) {
        Image& img = image(parent, name, p);
        auto& b = img.gameObject().AddComponent<Button>();
        b.focusPriority = priority;
        // The name is captured by copy, because the listener outlives this call and some callers
        // pass a temporary string.
        b.onClick.addListener([this, name] { ++clicks[name]; });
        return b;
    }
    // A key pressed in one frame and released in the next.
    void tap(const char* key) {
        // A tap moves the world on by two frames. A failed ASSERT in here leaves tap() alone, and
        // the calling test goes on.
        auto& in = world.service<InputSystem>();
        ASSERT_TRUE(in.setKey(key, true));
        runHeadlessFrames(world, 1);
        ASSERT_TRUE(in.setKey(key, false));
        runHeadlessFrames(world, 1);
    }
    // The empty string stands for two cases: nothing has the focus, or something has it but its
    // outline is not shown.
    std::string focusName() {
        Selectable* f = nav().focused();
        return f && nav().outlineShown() ? f->gameObject().name() : "";
    }
    Navigation& nav() { return world.service<Navigation>(); }

    // Reading with [] adds a zero entry, so a check that the map is empty has to come before any
    // look-up by name.
    std::map<std::string, int> clicks;
};

TEST_F(UiNavigation, ArrowsMoveTheFocusAndSubmitPresses) {
    GameObject& cv = canvas();
    GameObject& panel = rect(cv, "Panel", fill());
    // A row of three, and Play below the middle one with the highest priority.
    button(panel, "Left", at(100, 400, 150, 60));
    // Middle and Play share the centre line x = 400 (325 + 75 and 300 + 100), so "up" from Play
    // has one plain answer. Left and Right have their centres at 175 and 625.
    button(panel, "Middle", at(325, 400, 150, 60));
    button(panel, "Right", at(550, 400, 150, 60));
    button(panel, "Play", at(300, 200, 200, 80), 1);
    // Off lies straight above Middle, and Hud below straight under Play. Both would be natural
    // targets for the arrows if they could take the focus.
    Button& off = button(panel, "Off", at(325, 500, 150, 60));
    off.interactable = false;
    Button& hud = button(panel, "Hud", at(325, 50, 150, 60));
    hud.navigation = NavigationMode::None;
    runHeadlessFrames(world, 1);
    EXPECT_EQ(focusName(), "") << "nobody has the focus before a key";

    tap("down");  // the first key only brings the focus in
    EXPECT_EQ(focusName(), "Play");
    // The second "right" finds nothing beyond Right and the focus stays: the row does not wrap
    // round. "Down" from Left still reaches Play, although Play is not straight below it.
    const std::pair<const char*, const char*> moves[] = {
        {"up", "Middle"}, {"right", "Right"}, {"right", "Right"}, {"left", "Middle"}, {"left", "Left"},
        {"up", "Left"} /* Off is not interactable */, {"down", "Play"}, {"down", "Play"} /* Hud takes no focus */};
    for (auto [key, want] : moves) {
        tap(key);
        EXPECT_EQ(focusName(), want) << "after " << key;
    }
    // Nine arrow taps have gone by, and none of them may count as a press.
    EXPECT_TRUE(clicks.empty());
    tap("return");
    EXPECT_EQ(clicks["Play"], 1);
    EXPECT_TRUE(world.find("Play")->GetComponent<Button>()->isPressed()) << "a short pressed look";
    tap("space");  // a controller's A
    EXPECT_EQ(clicks["Play"], 2);

    // A pointer press drops the focus and its outline.
    world.service<UiSystem>().click(*world.find("Left"));
    // The click itself still reaches Left; it just does not leave the outline there.
    EXPECT_EQ(clicks["Left"], 1);
    EXPECT_EQ(focusName(), "");
    runHeadlessFrames(world, 10);  // the pressed look of the key press is over
    EXPECT_EQ(world.find("Play")->GetComponent<Button>()->state(), SelectionState::Normal);
}

// Opening a panel on top takes the focus away from what it covers, and closing it gives the focus
// back, in both cases without a key press.
TEST_F(UiNavigation, ADialogKeepsTheFocusAndAClosedPanelHandsItOn) {
    GameObject& cv = canvas();
    GameObject& menu = rect(cv, "Menu", fill());
    button(menu, "Play", at(300, 300, 200, 80), 1);
    button(menu, "Settings", at(300, 150, 200, 60));
    runHeadlessFrames(world, 1);
    tap("down");
    EXPECT_EQ(focusName(), "Play");

    // A dialog with a full-screen dim over the menu.
    GameObject& dialog = image(cv, "Dialog", fill()).gameObject();
    button(dialog, "Yes", at(200, 250, 150, 60), 1);
    button(dialog, "No", at(450, 250, 150, 60));
    runHeadlessFrames(world, 1);
    EXPECT_EQ(focusName(), "Yes") << "the shown outline follows into the dialog";
    // Yes and No alone: Play and Settings are still active, but the dim covers them.
    EXPECT_EQ(nav().candidates().size(), 2u);
    tap("right");
    EXPECT_EQ(focusName(), "No");
    // Settings is the bait here: its centre (400, 180) lies below that of No (525, 280), so "down"
    // would land on it if covered buttons counted.
    tap("down");
    EXPECT_EQ(focusName(), "No") << "the menu beneath is out of reach";

    dialog.SetActive(false);
    runHeadlessFrames(world, 1);
    // Play has the menu's highest priority and also had the focus before the dialog, so this
    // result fits either way of choosing.
    EXPECT_EQ(focusName(), "Play");
}

TEST_F(UiNavigation, TheFocusFollowsIntoAPanelThatOpensLater) {
    GameObject& cv = canvas();
    button(cv, "Coins", at(650, 520, 100, 60));  // always on screen
    GameObject& menu = rect(cv, "Menu", fill());
    button(menu, "Play", at(300, 300, 200, 80), 1);
    GameObject& levels = rect(cv, "Levels", fill());
    // The panel is switched off before its buttons are made, so they exist from the start but
    // cannot take the focus until it opens.
    levels.SetActive(false);
    button(levels, "L1", at(100, 300, 120, 120), 1);
    button(levels, "L2", at(300, 300, 120, 120), 1);
    runHeadlessFrames(world, 1);
    // The first return brings the focus in without pressing anything; the second one, below,
    // presses Play.
    tap("return");
    ASSERT_EQ(focusName(), "Play");
    tap("return");
    menu.SetActive(false);  // the menu slides away...
    runHeadlessFrames(world, 1);
    EXPECT_EQ(focusName(), "Coins") << "in the gap only the top bar is left";
    levels.SetActive(true);  // ...and the levels come in
    runHeadlessFrames(world, 1);
    // Coins is still there to keep the focus, yet L1 gets it: a focus that was handed on by itself
    // moves again when a control of higher priority appears.
    EXPECT_EQ(focusName(), "L1");
    tap("right");
    EXPECT_EQ(focusName(), "L2");
    // Extra frames, so that a late automatic move back to L1 would show.
    runHeadlessFrames(world, 10);
    EXPECT_EQ(focusName(), "L2") << "once the player moves it, it stays where it was put";
}

TEST_F(UiNavigation, FocusScrollsAListToShowItsButton) {
    GameObject& cv = canvas();
    GameObject& view = image(cv, "View", at(100, 200, 600, 200)).gameObject();
    view.AddComponent<RectMask>();
    auto& scroll = view.AddComponent<ScrollRect>();
    GameObject& content = rect(view, "Content", at(0, 0, 1700, 200));
    scroll.content = content.GetComponent<RectTransform>();
    scroll.vertical = false;
    // Buttons start every 170 units in a view 600 wide. L4 (535 to 685) is cut by the right edge,
    // and L5, starting at 705, is wholly outside before any scrolling.
    for (int i = 0; i < 10; ++i) button(content, "L" + std::to_string(i + 1), at(25.f + 170.f * i, 25, 150, 150));
    runHeadlessFrames(world, 1);
    tap("right");
    EXPECT_EQ(focusName(), "L1");
    // L7 spans 1045 to 1195 in the content, so the list has to scroll by about 595 units (1195 -
    // 600) before the whole button shows.
    for (int i = 0; i < 6; ++i) tap("right");
    EXPECT_EQ(focusName(), "L7") << "buttons scrolled out of the view still take the focus";
    const Rect shown = world.find("L7")->GetComponent<RectTransform>()->screenRect();
    const Rect vr = view.GetComponent<RectTransform>()->screenRect();
    // Both edges are checked, with half a unit of slack: a button that is partly in view is not
    // enough.
    EXPECT_GE(shown.x, vr.x - 0.5f);
    EXPECT_LE(shown.xMax(), vr.xMax() + 0.5f);
    EXPECT_GT(scroll.horizontalNormalizedPosition(), 0.f);
    tap("return");
    EXPECT_EQ(clicks["L7"], 1);
}

TEST_F(UiNavigation, ControlsUseTheKeysThemselves) {
    GameObject& cv = canvas();
    Image& ddImage = image(cv, "Quality", at(300, 400, 200, 40));
    auto& dd = ddImage.gameObject().AddComponent<Dropdown>();
    // The priority makes the first key land on the dropdown rather than the slider.
    dd.focusPriority = 1;
    dd.setOptions({"Low", "Medium", "High"});
    std::vector<int> chosen;
    dd.onValueChanged.addListener([&](int v) { chosen.push_back(v); });
    Image& track = image(cv, "Volume", at(300, 100, 200, 20));
    auto& slider = track.gameObject().AddComponent<Slider>();
    slider.setValue(0.5f);
    runHeadlessFrames(world, 1);

    tap("return");  // focus in
    tap("return");  // open
    EXPECT_TRUE(dd.isExpanded());
    tap("down");
    tap("down");
    tap("down");  // stops at the last row
    EXPECT_EQ(dd.highlightedOption(), 2);
    EXPECT_EQ(focusName(), "Quality") << "the open list keeps the arrows";
    tap("return");
    EXPECT_FALSE(dd.isExpanded());
    // The listener hears the index of the chosen row, once, and nothing while the highlight was
    // moving.
    EXPECT_EQ(chosen, std::vector<int>{2});
    tap("return");
    tap("escape");  // cancel closes the list without choosing
    EXPECT_FALSE(dd.isExpanded());
    EXPECT_EQ(chosen.size(), 1u);

    // With the list closed the arrows move the focus again, and the slider is the control below.
    tap("down");
    EXPECT_EQ(focusName(), "Volume");
    tap("right");
    // One tap is a step of 0.1: 0.5 goes to 0.6, then two taps left give 0.4. The slider uses up
    // left and right, so the focus stays on it.
    EXPECT_NEAR(slider.value(), 0.6f, 1e-5f);
    tap("left");
    tap("left");
    EXPECT_NEAR(slider.value(), 0.4f, 1e-5f);
    EXPECT_EQ(focusName(), "Volume");
}

TEST_F(UiNavigation, AListOpenedByThePointerTakesTheArrowsAndReturn) {
    GameObject& cv = canvas();
    button(cv, "Close", at(600, 600, 60, 60), 1);  // where a fresh key press would put the focus
    Image& ddImage = image(cv, "Quality", at(300, 400, 200, 40));
    auto& dd = ddImage.gameObject().AddComponent<Dropdown>();
    dd.setOptions({"Low", "Medium", "High", "Ultra"});
    // Set without a notification, so that `chosen` holds nothing but what the keys pick.
    dd.setValueWithoutNotify(1);
    std::vector<int> chosen;
    dd.onValueChanged.addListener([&](int v) { chosen.push_back(v); });
    runHeadlessFrames(world, 1);
    // First round: the highlight starts at the current value 1, two downs take it to 3, and return
    // picks Ultra. Second round: the list opens with 3 highlighted and return picks that same row,
    // so no change is reported.
    for (const char* first : {"down", "return"}) {
        SCOPED_TRACE(first);
        ASSERT_TRUE(world.service<UiSystem>().click(ddImage.gameObject()));
        runHeadlessFrames(world, 1);
        ASSERT_TRUE(dd.isExpanded());
        tap(first);
        EXPECT_EQ(focusName(), "Quality") << "not the dialog's close button";
        if (std::string(first) == "return") {
            EXPECT_FALSE(dd.isExpanded()) << "return chose the highlighted row";
            continue;
        }
        EXPECT_TRUE(dd.isExpanded());
        EXPECT_EQ(dd.highlightedOption(), 2);
        tap("down");
        tap("return");
        EXPECT_FALSE(dd.isExpanded());
    }
    EXPECT_EQ(chosen, (std::vector<int>{3}));  // Ultra, then Ultra again (no change)
    EXPECT_EQ(clicks["Close"], 0);
}

TEST_F(UiNavigation, HeldArrowsRepeat) {
    GameObject& cv = canvas();
    // The row has room for seven moves from B0, so its end is not what stops the focus at B4.
    for (int i = 0; i < 8; ++i) button(cv, "B" + std::to_string(i), at(20.f + 95.f * i, 300, 80, 60), i == 0 ? 1 : 0);
    runHeadlessFrames(world, 1);
    tap("right");
    ASSERT_EQ(focusName(), "B0");
    auto& in = world.service<InputSystem>();
    ASSERT_TRUE(in.setKey("right", true));
    // One move at once, then one after the delay and one per interval.
    const float held = Navigation::kRepeatDelay + 2 * Navigation::kRepeatInterval + 0.01f;
    // At 60 frames a second, rounded up so the hold is not cut short. The moves are one at once,
    // one after the delay and two for the intervals: 4 in all, B0 to B4. The extra time must stay
    // below one interval, or a fifth move would come.
    runHeadlessFrames(world, static_cast<int>(held * 60) + 1);
    ASSERT_TRUE(in.setKey("right", false));
    runHeadlessFrames(world, 1);
    EXPECT_EQ(focusName(), "B4");
}

}  // namespace

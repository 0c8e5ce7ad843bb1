#include "platform/ui/button.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/ui_system.h"
#include "ui_test_util.h"

using namespace zel;
using namespace zel::ui;
using namespace zel::ui::test;

namespace {

// Writes down every pointer event it gets.
class UiTestPointerLog : public Component,
                         public PointerDownHandler,
                         public PointerUpHandler,
                         public PointerClickHandler,
                         public DragHandler {
public:
    std::vector<std::string> seen;
    void onPointerDown(const PointerEvent& e) override { seen.push_back("down " + std::to_string(e.pointerId)); }
    void onPointerUp(const PointerEvent& e) override { seen.push_back("up " + std::to_string(e.pointerId)); }
    void onPointerClick(const PointerEvent& e) override { seen.push_back("click " + std::to_string(e.pointerId)); }
    void onBeginDrag(const PointerEvent&) override { seen.push_back("begin"); }
    void onDrag(const PointerEvent& e) override {
        seen.push_back("drag " + std::to_string(static_cast<int>(e.position.x - e.pressPosition.x)));
    }
    void onEndDrag(const PointerEvent&) override { seen.push_back("end"); }
};

using UiPointer = UiTest;

TEST_F(UiPointer, ClickNeedsDownAndUpOnTheSameHandler) {
    GameObject& cv = canvas();
    Image& a = image(cv, "A", at(0, 0, 100, 100));
    Image& b = image(cv, "B", at(200, 0, 100, 100));
    auto& logA = a.gameObject().AddComponent<UiTestPointerLog>();
    auto& logB = b.gameObject().AddComponent<UiTestPointerLog>();
    Image& child = image(a.gameObject(), "Child", at(0, 0, 20, 20));  // no handler: A's is used
    auto& ui = world.service<UiSystem>();

    ui.pointerDown(0, {50, 50});
    ui.pointerUp(0, {250, 50});  // released over B: A gets its up, nobody a click
    ui.pointerDown(1, {10, 10});  // on the child
    ui.pointerDown(2, {250, 50});  // a second finger meanwhile
    ui.pointerUp(1, {55, 55});
    ui.pointerUp(2, {250, 50});
    ui.pointerUp(3, {250, 50});  // never went down: ignored
    // A drag of the pressed object itself does not cancel its click.
    EXPECT_EQ(logA.seen, (std::vector<std::string>{"down 0", "begin", "drag 200", "up 0", "end",  //
                                                   "down 1", "begin", "drag 45", "up 1", "click 1", "end"}));
    EXPECT_EQ(logB.seen, (std::vector<std::string>{"down 2", "up 2", "click 2"}));

    // The handler's object switched off between down and up: nothing more is sent to it.
    logA.seen.clear();
    ui.pointerDown(0, {50, 50});
    a.gameObject().SetActive(false);
    ui.pointerUp(0, {50, 50});
    EXPECT_EQ(logA.seen, std::vector<std::string>{"down 0"});
    (void)child;
}

TEST_F(UiPointer, DragTakesOverFromAPress) {
    GameObject& cv = canvas();
    Image& view = image(cv, "View", at(0, 0, 200, 200));
    auto& scroll = view.gameObject().AddComponent<ScrollRect>();
    scroll.horizontal = false;
    GameObject& content = rect(view.gameObject(), "Content", {{0, 1}, {1, 1}, {0, 1}, {0, 0}, {0, 600}});
    scroll.content = content.GetComponent<RectTransform>();
    Image& item = image(content, "Item", at(0, 500, 200, 100));  // at the top of the content, in view
    auto& button = item.gameObject().AddComponent<Button>();
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });
    std::vector<Vector2> moved;
    scroll.onValueChanged.addListener([&](Vector2 p) { moved.push_back(p); });
    auto& ui = world.service<UiSystem>();

    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1.f);  // the top is shown
    ui.pointerDown(0, {100, 150});
    EXPECT_TRUE(button.isPressed());
    ui.pointerMove(0, {100, 155});  // under the drag threshold: still a press
    EXPECT_TRUE(button.isPressed());
    ui.pointerMove(0, {100, 350});  // a drag of the list: the press is cancelled
    EXPECT_FALSE(button.isPressed());
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0.5f);
    expectRect(content.GetComponent<RectTransform>()->screenRect(), {0, -200, 200, 600}, "scrolled");
    ui.pointerMove(0, {100, 900});  // never past the content's bottom edge
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0.f);
    ui.pointerUp(0, {100, 900});
    EXPECT_EQ(clicks, 0);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_FLOAT_EQ(moved.back().y, 0.f);

    scroll.setVerticalNormalizedPosition(1.f);
    expectRect(content.GetComponent<RectTransform>()->screenRect(), {0, -400, 200, 600}, "back at the top");
    EXPECT_TRUE(ui.click(item.gameObject()));
    EXPECT_EQ(clicks, 1);
}

}  // namespace

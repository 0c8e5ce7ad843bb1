// The styled UI as drawn: sliced sprites keep their corners, a pressed button sinks onto its
// edge, the focus shows an outline, and text and sprites of a panel share their draw calls.
#include "gl_fixture.h"

#include "platform/core/assets.h"
#include "platform/input/input.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"

namespace zel {
namespace {

using test::Frame;
using test::Pixel;

// Draws small UI layouts and checks pixels, counted from the bottom of the frame, along with the
// number of draw calls. The canvas has the frame's own size as its reference resolution, so one UI
// unit is one pixel and positions can be worked out by hand. `box` places rectangles on that
// canvas or inside another box, and the tests add images, text or a button to them. Input goes
// through the world's own services, and the next draw shows its effect.
class UiDrawStyle : public test::GlTest {
protected:
    void SetUp() override {
        // Saved ahead of the possible skip, because TearDown puts the folder back in either case.
        previous_ = assetsDir();
        setAssetsDir(ZEL_SOURCE_ASSETS);  // the sprites are packed when the renderer starts
        test::GlTest::SetUp();
        if (IsSkipped()) return;
        auto& c = w.createObject("Canvas");
        canvas_ = &c.AddComponent<ui::Canvas>();
        canvas_->referenceResolution = {kWidth, kHeight};
        auto& rt = c.AddComponent<ui::RectTransform>();
        // Anchors at opposite corners with no size difference stretch the rectangle over the whole
        // canvas.
        rt.setAnchors({0, 0}, {1, 1});
        rt.setSizeDelta({0, 0});
    }
    void TearDown() override {
        test::GlTest::TearDown();
        setAssetsDir(previous_);
    }
    GameObject& box(const char* name, Vector2 pos, Vector2 size, Transform* parent = nullptr) {
        auto& go = w.createObject(name, parent ? parent : &canvas_->transform());
        auto& rt = go.AddComponent<ui::RectTransform>();
        // With anchors and pivot at zero, `pos` is the distance from the parent's lower left
        // corner to the box's own. A child at {0, -4} in a parent at {100, 60} therefore starts at
        // (100, 56).
        rt.setAnchors({0, 0}, {0, 0});
        rt.setPivot({0, 0});
        rt.setAnchoredPosition(pos);
        rt.setSizeDelta(size);
        return go;
    }
    static bool red(Pixel p) { return p.r > 200 && p.g < 60 && p.b < 60; }

    World w;
    ui::Canvas* canvas_ = nullptr;
    std::filesystem::path previous_;
};

TEST_F(UiDrawStyle, SlicedSpritesKeepTheirCornersAtAnySize) {
    // The button sprite's corners are rounded with an 18 px radius whatever the rectangle.
    for (Vector2 size : {Vector2(120, 60), Vector2(280, 150)}) {
        auto& go = box("Sliced", {20, 20}, size);
        auto& img = go.AddComponent<ui::Image>();
        img.sprite = "ui/round_rect";
        img.type = ui::ImageType::Sliced;
        img.color = {1, 0, 0, 1};
        Frame f = draw(w);
        // The last pixel inside the rectangle: for 120 by 60 this is x = 139 and y = 79. The arc
        // at the lower left is centred on (38, 38), so pixel (21, 21) lies about 23 away, beyond
        // the radius of 18.
        const int x1 = 20 + static_cast<int>(size.x) - 1, y1 = 20 + static_cast<int>(size.y) - 1;
        EXPECT_FALSE(red(f.atUp(21, 21))) << "the corner is cut away at " << size.x;
        EXPECT_FALSE(red(f.atUp(x1 - 1, y1 - 1))) << size.x;
        EXPECT_TRUE(red(f.atUp(20 + 10, 20 + static_cast<int>(size.y / 2)))) << "the left edge is straight";
        EXPECT_TRUE(red(f.atUp(20 + static_cast<int>(size.x / 2), 20 + 2))) << "the bottom edge is straight";
        EXPECT_TRUE(red(f.atUp(20 + 18, 20 + 18))) << "the corner's arc ends at its radius";
        w.destroy(go);
    }
}

TEST_F(UiDrawStyle, APressedButtonSinksAndTheFocusShowsAnOutline) {
    auto& root = box("Button", {100, 60}, {120, 60});
    auto& button = root.AddComponent<ui::Button>();
    // The edge covers y from 56 to 115 and the face, created after it and drawn over it, from 60
    // to 119. Only a strip four pixels high at the bottom stays blue, and y = 58 lies in it.
    auto& edge = box("Edge", {0, -4}, {120, 60}, &root.transform()).AddComponent<ui::Image>();
    edge.color = {0, 0, 1, 1};
    auto& face = box("Face", {0, 0}, {120, 60}, &root.transform()).AddComponent<ui::Image>();
    face.color = {1, 0, 0, 1};
    button.targetGraphic = &face;
    // Pressed, the face moves to 56 to 115, exactly onto the edge: y = 58 turns red and y = 117 is
    // left bare. The white pressed colour keeps a tint from disturbing the test for red.
    button.pressedOffset = {0, -4};
    button.pressedColor = {1, 1, 1, 1};
    auto blue = [](Pixel p) { return p.b > 200 && p.r < 60; };
    Frame up = draw(w);
    EXPECT_TRUE(blue(up.atUp(160, 58))) << "the edge shows under the face";
    EXPECT_TRUE(red(up.atUp(160, 118)));

    auto& ui = w.service<ui::UiSystem>();
    ui.pointerDown(0, {160, 90});
    Frame down = draw(w);
    EXPECT_TRUE(red(down.atUp(160, 58))) << "the face covers its edge";
    EXPECT_FALSE(red(down.atUp(160, 117))) << "and left its top";
    // Released before the next part, so that the focus is tested on a button that is up again.
    ui.pointerUp(0, {160, 90});

    // Keyboard focus: an outline around the control, outside it.
    auto& in = w.service<InputSystem>();
    // The key is held while the frame is drawn, so that the navigation sees it and moves the focus
    // to the only control there is.
    in.setKey("down", true);
    Frame focused = draw(w);
    in.setKey("down", false);
    ASSERT_TRUE(w.service<ui::Navigation>().outlineShown());
    auto ring = [](Pixel p) { return p.r > 200 && p.g > 150 && p.b < 90; };  // the style's gold
    // The region reaches ten pixels beyond the button on each side, which leaves room for an
    // outline outside it. The same count on the very first frame must be zero, so the gold can
    // come only from the focus.
    EXPECT_GT(focused.count(90, 50, 230, 130, ring), 100);
    EXPECT_EQ(up.count(90, 50, 230, 130, ring), 0);
}

TEST_F(UiDrawStyle, TextAndSpritesOfAPanelShareDrawCalls) {
    auto& panel = box("Panel", {10, 10}, {300, 160});
    auto& bg = panel.AddComponent<ui::Image>();
    bg.sprite = "ui/panel";
    bg.type = ui::ImageType::Sliced;
    for (int i = 0; i < 6; ++i) {
        // Boxes 40 wide at steps of 45 do not touch, and the last ends at 285, inside the panel's
        // width of 300. Changing sprites and putting outlined text between them would split the
        // drawing if any of these needed a texture of its own.
        auto& b = box("B", {20.f + 45.f * i, 30}, {40, 40}, &panel.transform());
        b.AddComponent<ui::Image>().sprite = i % 2 ? "ui/icons/gear" : "ui/circle";
        auto& t = box("T", {20.f + 45.f * i, 90}, {40, 30}, &panel.transform()).AddComponent<ui::Text>();
        t.text = "A" + std::to_string(i);
        t.outlineWidth = 1;
    }
    draw(w);
    EXPECT_EQ(pres_.uiDrawCalls(), 1) << "one texture, one clip: one draw call";
}

}  // namespace
}  // namespace zel

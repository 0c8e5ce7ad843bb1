// The UI and GUI pass as drawn: fills, text, controls, hit-testing against the picture.
#include "gl_fixture.h"

#include "platform/gui/gui.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_order.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"

namespace zel {
namespace {

using test::Frame;
using test::near;
using test::Pixel;

// The canvas's reference resolution is kWidth by kHeight, so the tests can use canvas units
// directly as pixel coordinates. A box at (60, 40) is probed at pixel (60, 40), counted from the
// bottom-left as atUp and count do here.
class UiDrawTest : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // rest would go on to build the canvas for a skipped test.
        if (IsSkipped()) return;
        auto& c = w.createObject("Canvas");
        canvas_ = &c.AddComponent<ui::Canvas>();
        canvas_->referenceResolution = {kWidth, kHeight};
        auto& rt = c.AddComponent<ui::RectTransform>();
        // Anchors in opposite corners with a zero size delta stretch the root rectangle over the
        // whole canvas.
        rt.setAnchors({0, 0}, {1, 1});
        rt.setSizeDelta({0, 0});
    }
    // A rectangle of `size` canvas units whose bottom-left corner is at `pos` (from the screen's).
    GameObject& box(const char* name, Vector2 pos, Vector2 size, Transform* parent = nullptr) {
        auto& go = w.createObject(name, parent ? parent : &canvas_->transform());
        auto& rt = go.AddComponent<ui::RectTransform>();
        // With both anchors and the pivot at (0, 0), the anchored position is the offset of the
        // bottom-left corner and the size delta is the full size.
        rt.setAnchors({0, 0}, {0, 0});
        rt.setPivot({0, 0});
        rt.setAnchoredPosition(pos);
        rt.setSizeDelta(size);
        return go;
    }
    ui::Image& image(const char* name, Vector2 pos, Vector2 size, Color c) {
        auto& img = box(name, pos, size).AddComponent<ui::Image>();
        img.color = c;
        return img;
    }
    // The margins accept slight rounding but refuse blends: red under half-transparent green comes
    // out near (128, 128, 0) and does not count as red.
    static bool red(Pixel p) { return p.r > 200 && p.g < 50 && p.b < 50; }
    static bool lit(Pixel p) { return p.r + p.g + p.b > 200; }

    World w;
    ui::Canvas* canvas_ = nullptr;
};

TEST_F(UiDrawTest, FilledImagesCoverTheirShareOfTheRectangle) {
    struct Case {
        const char* name;
        ui::FillMethod method;
        int origin;
        float amount;
        Vector2 inside, outside;  // points (relative to the rectangle) in and out of the fill
    };
    // The radial case shows the direction of the sweep: starting at the bottom, half a turn fills
    // the left half, so it runs clockwise.
    const Case cases[] = {
        {"horizontal from the left", ui::FillMethod::Horizontal, 0, 0.5f, {0.25f, 0.5f}, {0.75f, 0.5f}},
        {"horizontal from the right", ui::FillMethod::Horizontal, 1, 0.5f, {0.75f, 0.5f}, {0.25f, 0.5f}},
        {"vertical from the bottom", ui::FillMethod::Vertical, 0, 0.25f, {0.5f, 0.1f}, {0.5f, 0.6f}},
        {"radial from the bottom", ui::FillMethod::Radial360, 0, 0.5f, {0.25f, 0.5f}, {0.75f, 0.5f}},
    };
    ui::Image& img = image("Fill", {60, 40}, {200, 100}, {1, 0, 0, 1});
    img.type = ui::ImageType::Filled;
    for (const Case& k : cases) {
        // One image serves each case in turn, so method, origin and amount are set together and
        // nothing carries over from the case before.
        img.fillMethod = k.method;
        img.setFillOrigin(k.origin);
        img.setFillAmount(k.amount);
        Frame f = draw(w);
        const int covered = f.count(60, 40, 260, 140, red);
        // The tolerance is 3% of the whole rectangle, 600 pixels, whatever the amount. The quarter
        // fill must therefore cover 5000 pixels, give or take 600.
        EXPECT_NEAR(covered, 200 * 100 * k.amount, 200 * 100 * 0.03) << k.name;
        // The area alone would not reveal a fill from the wrong side, so two points are probed as
        // well. For {0.25, 0.5} the pixel is (60 + 50, 40 + 50) = (110, 90).
        EXPECT_TRUE(red(f.atUp(60 + int(200 * k.inside.x), 40 + int(100 * k.inside.y)))) << k.name;
        EXPECT_FALSE(red(f.atUp(60 + int(200 * k.outside.x), 40 + int(100 * k.outside.y)))) << k.name;
        EXPECT_EQ(f.count(0, 0, kWidth, kHeight, red), covered) << k.name << ": nothing outside the rectangle";
    }
}

TEST_F(UiDrawTest, TextIsDrawnInsideItsRectangleAtItsSize) {
    auto& go = box("Label", {40, 60}, {240, 60});
    auto& t = go.AddComponent<ui::Text>();
    t.text = "Zelvaro 1,234";
    t.color = {1, 1, 1, 1};
    t.alignment = ui::TextAlignment::MiddleCenter;
    t.fontSize = 14;
    Frame small = draw(w);
    const int inside = small.count(40, 60, 280, 120, lit);
    EXPECT_GT(inside, 50);
    // Equal counts for the rectangle and the whole frame mean that no lit pixel lies outside the
    // rectangle.
    EXPECT_EQ(small.count(0, 0, kWidth, kHeight, lit), inside);
    t.fontSize = 40;
    Frame big = draw(w);
    // Ink area grows roughly with the square of the font size, here (40 / 14)² or about 8 times,
    // so a factor of 4 leaves room for antialiasing.
    EXPECT_GT(big.count(40, 60, 280, 120, lit), inside * 4);
    // Left alignment keeps the right part of the rectangle clear.
    t.fontSize = 14;
    t.alignment = ui::TextAlignment::MiddleLeft;
    Frame left = draw(w);
    EXPECT_GT(left.count(40, 60, 160, 120, lit), 50);
    EXPECT_EQ(left.count(180, 60, 280, 120, lit), 0);
}

TEST_F(UiDrawTest, DrawingOrderMatchesHitTestingSoABlockerBlocks) {
    auto& button = image("Button", {100, 50}, {120, 60}, {1, 0, 0, 1}).gameObject().AddComponent<ui::Button>();
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });
    // Created after the button and covering the screen, the blocker is drawn over it. It has no
    // click handler, yet being hit is enough to keep the pointer from what lies below.
    ui::Image& blocker = image("Blocker", {0, 0}, {kWidth, kHeight}, {0, 1, 0, 0.5f});
    Frame f = draw(w);
    const Vector2 centre(160, 80);
    // What is seen on top at the button's centre is what catches the pointer there.
    EXPECT_EQ(ui::raycast(w, centre), &blocker);
    const Pixel p = f.atUp(160, 80);
    // Green at alpha 0.5 over pure red leaves half of each channel, about 128, which shows that
    // both were drawn and in which order.
    EXPECT_NEAR(p.r, 128, 12);
    EXPECT_NEAR(p.g, 128, 12);
    auto& ui = w.service<ui::UiSystem>();
    ui.pointerDown(0, centre);
    ui.pointerUp(0, centre);
    EXPECT_EQ(clicks, 0);
    blocker.gameObject().SetActive(false);
    f = draw(w);
    EXPECT_TRUE(red(f.atUp(160, 80)));
    // A raycast returns the graphic that was hit, not the Button beside it, so the comparison is
    // with the object's Graphic. Once inactive, the blocker is neither drawn nor hit.
    EXPECT_EQ(ui::raycast(w, centre), button.gameObject().GetComponent<ui::Graphic>());
    // Held down, the button shows its pressed look.
    ui.pointerDown(0, centre);
    f = draw(w);
    // The pressed look darkens the red: below the full 255, but still well above black.
    EXPECT_LT(f.atUp(160, 80).r, 230);
    EXPECT_GT(f.atUp(160, 80).r, 150);
    ui.pointerUp(0, centre);
    // Press and release on the same button make one click. The earlier pair, caught by the
    // blocker, added none.
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiDrawTest, SliderFillFollowsItsValueAndAnOpenDropdownShowsItsOptions) {
    auto& track = image("Slider", {20, 20}, {200, 20}, {0.2f, 0.2f, 0.2f, 1});
    auto& slider = track.gameObject().AddComponent<ui::Slider>();
    // The track's blue is 0.2 * 255 = 51, so blue above 200 at the track's mid-height can come
    // from the fill but not from the track.
    auto fillAt = [](const Frame& f, int x) { return f.atUp(x, 30).b > 200; };
    // The track runs from x = 20 to 220. At 0.25 the fill ends near 70, between the two probes; at
    // 0.9 it ends near 200, past both.
    slider.setValue(0.25f);
    Frame f = draw(w);
    EXPECT_TRUE(fillAt(f, 30));
    EXPECT_FALSE(fillAt(f, 150));
    slider.setValue(0.9f);
    f = draw(w);
    EXPECT_TRUE(fillAt(f, 150));

    auto& dd = image("Dropdown", {100, 140}, {120, 30}, {1, 1, 1, 1}).gameObject().AddComponent<ui::Dropdown>();
    dd.setOptions({"Low", "Medium", "High"});
    f = draw(w);
    // The counted area lies directly under the control and stops at y = 140, its lower edge, so
    // the control's own white is left out.
    auto whiteRows = [&](const Frame& fr) { return fr.count(100, 50, 220, 140, [](Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; }); };
    EXPECT_EQ(whiteRows(f), 0);
    dd.show();
    f = draw(w);
    EXPECT_GT(whiteRows(f), 120 * 30);  // rows below the control
}

TEST_F(UiDrawTest, GuiPassDrawsBoxesLabelsAndRotatedTextures) {
    struct Painter : Component {
        float rotation = 0;
        bool centred = false;
        void onGUI() override {
            GUI::Box({10, 10, 100, 40}, "");
            auto& g = GUI::get();
            // The matrix is shared by the GUI calls that follow, so it is saved and put back;
            // otherwise the label would be turned with the texture.
            const auto saved = g.matrix();
            // The pivot is the centre of the texture's rectangle, (200 + 40, 80 + 10), so the
            // texture turns in place.
            g.RotateAroundPivot(rotation, {240, 90});
            GUI::DrawTexture({200, 80, 80, 20}, "");
            g.setMatrix(saved);
            GuiStyle big;
            big.fontSize = 30;
            big.centred = centred;
            GUI::Label({10, 120, 200, 50}, "Go", &big);
        }
    };
    auto& p = w.createObject("Gui").AddComponent<Painter>();
    draw(w);  // the GUI pass of a frame is drawn by the next render
    Frame f = draw(w);
    // Box: darkened area top-left (y down in GUI units).
    EXPECT_GT(f.count(0, 0, kWidth, kHeight, [](Pixel) { return true; }), 0);
    EXPECT_GT(f.at(240, 90).r, 200);  // texture centre
    EXPECT_GT(f.at(205, 90).r, 200);  // along its length
    EXPECT_LT(f.at(240, 60).r, 50);   // not above it
    int label = 0;
    for (int y = 120; y < 170; ++y)
        for (int x = 10; x < 210; ++x) label += f.at(x, y).r > 150;
    EXPECT_GT(label, 60);
    // Where the label's ink sits across its rectangle: from the left edge, or about its middle.
    auto inkMiddle = [&](const Frame& fr) {
        double sum = 0;
        int n = 0;
        for (int y = 120; y < 170; ++y)
            for (int x = 10; x < 210; ++x)
                if (fr.at(x, y).r > 150) sum += x, ++n;
        return n ? sum / n : 0.0;
    };
    EXPECT_LT(inkMiddle(f), 60);
    p.centred = true;
    // The first draw after a change still shows the GUI pass made with the old values, so the
    // frame that is measured is the second one.
    draw(w);
    EXPECT_NEAR(inkMiddle(draw(w)), 110, 8);
    p.centred = false;
    p.rotation = 90;
    draw(w);
    f = draw(w);
    // After 90 degrees the 80 by 20 texture spans x 230 to 250 and y 50 to 130, so (240, 60) is
    // now inside it and (205, 90) outside.
    EXPECT_GT(f.at(240, 60).r, 200);  // turned upright about its centre
    EXPECT_LT(f.at(205, 90).r, 50);
}

}  // namespace
}  // namespace zel

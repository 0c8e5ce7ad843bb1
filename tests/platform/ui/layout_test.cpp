/*
 * Checks how anchors, pivots, sizes, scales and the canvas settings turn into screen rectangles. A
 * table of cases runs through one parameterised test, which measures each rectangle twice:
 * directly from the RectTransform and through the draw list, so that layout and rendering cannot
 * drift apart. The remaining tests cover the canvas's own scale and rectangle, the fallbacks for a
 * bad reference size or a missing canvas, and a canvas confined to a camera's viewport.
 */
#include "platform/ui/draw_order.h"
#include "ui_test_util.h"

#include <cctype>
#include <cmath>
#include <optional>

using namespace zel;
using namespace zel::ui;
using namespace zel::ui::test;

namespace {

struct LayoutCase {
    const char* name;
    int screenW, screenH;
    // 0 scales by the width and 1 by the height: on a 1600 x 600 screen that means 2x or 1x.
    float match;
    // Left empty, the child hangs directly on the canvas.
    std::optional<Place> parent;  // a panel between the canvas and the rectangle
    Place child;
    Rect want;                    // the child's screen rectangle
};

// With both anchors on one point there is nothing to stretch, so the given size is the rectangle's
// own size.
Place pointAt(Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size, float scale = 1.f) {
    return {anchor, anchor, pivot, pos, size, scale};
}

// With stretched anchors the size is added to the parent's: -20 across 800 leaves 780, 10 px in
// from each side. In the scaled panel, 400 x 200 at half size covers (300, 250) to (500, 350). The
// child's pivot sits on that upper right corner and its 100 px shrink to 50, giving (450, 300).
const LayoutCase kLayoutCases[] = {
    {"centred point anchor", 800, 600, 0, {}, pointAt({.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}), {350, 275, 100, 50}},
    {"pivot and anchored position", 800, 600, 0, {}, pointAt({.5f, .5f}, {0, 0}, {10, 20}, {100, 50}), {410, 320, 100, 50}},
    {"corner anchor, far pivot", 800, 600, 0, {}, pointAt({0, 0}, {1, 1}, {200, 100}, {50, 50}), {150, 50, 50, 50}},
    {"stretched with margins", 800, 600, 0, {},
     {{0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -40}}, {10, 20, 780, 560}},
    {"top bar stretched across", 800, 600, 0, {},
     {{0, 1}, {1, 1}, {.5f, 1}, {0, -10}, {0, 40}}, {0, 550, 800, 40}},
    {"scaled about the pivot", 800, 600, 0, {}, pointAt({.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, 2), {300, 250, 200, 100}},
    {"scaled from a corner pivot", 800, 600, 0, {}, pointAt({.5f, .5f}, {0, 0}, {0, 0}, {100, 50}, 2), {400, 300, 200, 100}},
    {"nested in a panel", 800, 600, 0, at(100, 100, 400, 200),
     {{0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -20}}, {110, 110, 380, 180}},
    {"nested in a scaled panel", 800, 600, 0, pointAt({.5f, .5f}, {.5f, .5f}, {0, 0}, {400, 200}, .5f),
     pointAt({1, 1}, {1, 1}, {0, 0}, {100, 100}), {450, 300, 50, 50}},
    {"screen twice the reference", 1600, 1200, 0, {}, pointAt({.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}), {700, 550, 200, 100}},
    {"wide screen matching width", 1600, 600, 0, {}, pointAt({0, 0}, {0, 0}, {10, 10}, {100, 50}), {20, 20, 200, 100}},
    {"wide screen matching height", 1600, 600, 1, {}, pointAt({0, 0}, {0, 0}, {10, 10}, {100, 50}), {10, 10, 100, 50}},
    {"stretched on a wide screen matching height", 1600, 600, 1, {},
     {{0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -20}}, {10, 10, 1580, 580}},
};

class UiLayout : public UiTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(UiLayout, ScreenRect) {
    const LayoutCase& c = GetParam();
    Screen::setSize(c.screenW, c.screenH);
    GameObject& cv = canvas();
    cv.GetComponent<Canvas>()->matchWidthOrHeight = c.match;
    GameObject& parent = c.parent ? rect(cv, "Panel", *c.parent) : cv;
    GameObject& child = rect(parent, "Child", c.child);
    const Rect got = child.GetComponent<RectTransform>()->screenRect();
    expectRect(got, c.want, c.name);
    // The renderer's walk lays out the same rectangle.
    auto& img = child.AddComponent<Image>();
    std::vector<DrawItem> items = drawList(world);
    // Neither the canvas nor the panel has a graphic, so the child's image is the only entry.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].graphic, &img);
    expectRect(items[0].screenRect, c.want, std::string(c.name) + " (draw list)");
}

INSTANTIATE_TEST_SUITE_P(UiCases, UiLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the results must differ, so two case names may not differ in
                             // punctuation alone. The cast matters because isalnum is undefined
                             // for negative char values.
                             for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

using UiLayoutDetails = UiTest;

TEST_F(UiLayoutDetails, LocalRectCanvasRectAndScale) {
    Screen::setSize(1600, 600);
    GameObject& cv = canvas();
    auto& c = *cv.GetComponent<Canvas>();
    c.matchWidthOrHeight = 0.5f;  // log-space blend of 2x (width) and 1x (height)
    // Halfway in log space is the geometric mean: sqrt(2 * 1), about 1.414, not 1.5.
    EXPECT_NEAR(c.scaleFactor(), std::sqrt(2.f), 1e-5f);
    expectRect(cv.GetComponent<RectTransform>()->screenRect(), {0, 0, 1600, 600}, "canvas covers the screen");

    GameObject& panel = rect(cv, "Panel", {{0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -40}});
    const Rect root = c.rootRect();
    // The local rectangle is in canvas units and measured from the pivot. With the pivot in the
    // middle it starts at minus half its size.
    expectRect(panel.GetComponent<RectTransform>()->rect(),
               {-(root.width - 20) / 2, -(root.height - 40) / 2, root.width - 20, root.height - 40}, "local rect");
    EXPECT_NEAR(panel.GetComponent<RectTransform>()->screenCenter().x, 800.f, 1e-3f);

    // A bad reference resolution falls back to one pixel per unit instead of NaN.
    c.referenceResolution = Vector2(0.f, 600.f);
    // One unusable side is enough for the fallback, even though the height of 600 is valid.
    EXPECT_EQ(c.scaleFactor(), 1.f);
    // Without a canvas a rectangle is laid out against the screen at one pixel per unit.
    GameObject& loose = world.createObject("Loose");
    auto& rt = loose.AddComponent<RectTransform>();
    rt.setSizeDelta({100, 100});
    expectRect(rt.screenRect(), {750, 250, 100, 100}, "no canvas");  // the 1600 x 600 screen
    EXPECT_EQ(rt.canvas(), nullptr);
}

}  // namespace

namespace {

TEST_F(UiLayoutDetails, ACanvasOnACameraStaysInsideItsViewport) {
    Screen::setSize(1280, 720);
    GameObject& cv = canvas();
    auto& c = *cv.GetComponent<Canvas>();
    // Equal to the screen, so the scale is 1 until the camera takes some of the height away.
    c.referenceResolution = {1280, 720};
    c.matchWidthOrHeight = 1;
    c.renderMode = RenderMode::ScreenSpaceCamera;
    GameObject& camGo = world.createObject("UICam");
    auto& cam = camGo.AddComponent<Camera>();
    // Anchor and pivot both sit at the bottom centre, so its y is exactly the lower edge of the
    // area the canvas is laid out in.
    GameObject& bottom = rect(cv, "Bottom", {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 0}, {100, 50}});
    // Measures anew on each call, so it sees every later change to the camera.
    auto bottomY = [&] { return bottom.GetComponent<RectTransform>()->screenRect().y; };

    EXPECT_FLOAT_EQ(bottomY(), 0.f) << "no camera: the whole screen";
    c.worldCamera = &cam;
    cam.rect = {0, 0.14f, 1, 1};  // a banner below: the part above the screen is cut off
    // The viewport starts at 0.14 * 720 = 100.8 px. Its height of 1 is cut to 0.86, which leaves
    // 619.2 px and a scale of 619.2 / 720.
    EXPECT_NEAR(bottomY(), 0.14f * 720, 1e-3f);
    EXPECT_NEAR(c.scaleFactor(), 0.86f, 1e-5f) << "laid out for the smaller area";
    expectRect(cv.GetComponent<RectTransform>()->screenRect(), {0, 0.14f * 720, 1280, 0.86f * 720}, "canvas");
    // Hit-testing uses the same layout.
    Image& img = bottom.AddComponent<Image>();
    EXPECT_EQ(raycast(world, {640, 0.14f * 720 + 10}), &img);
    // The image would be here if the canvas still used the whole screen.
    EXPECT_EQ(raycast(world, {640, 10}), nullptr);
    cam.setEnabled(false);
    EXPECT_FLOAT_EQ(bottomY(), 0.f) << "a disabled camera: the whole screen again";
}

}  // namespace

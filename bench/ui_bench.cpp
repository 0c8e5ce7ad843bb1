// UI model: what a frame pays to hit-test a pointer and to walk the draw list of a busy menu
// (a grid of labelled buttons over a background, in a scrolled panel, under a second canvas).
#include <benchmark/benchmark.h>

#include "platform/core/screen.h"
#include "platform/core/world.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_order.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"

#include <string>

namespace {

using namespace zel;
using namespace zel::ui;

// Builds a menu out of rectangles and times three operations on it: finding what lies under a
// point, listing what is to be drawn, and clicking a button. Each benchmark makes its own world
// through buildMenu, which places everything with this helper, and the menu does not change while
// the clock runs. Anchors and pivot share one corner, so `pos` is the offset from the parent's
// corner and `size` the full size.
GameObject& rectAt(World& w, GameObject& parent, const std::string& name, Vector2 pos, Vector2 size) {
    GameObject& go = w.createObject(name, &parent.transform());
    auto& rt = go.AddComponent<RectTransform>();
    rt.setAnchors(Vector2(0.f), Vector2(0.f));
    rt.setPivot(Vector2(0.f));
    rt.setAnchoredPosition(pos);
    rt.setSizeDelta(size);
    return go;
}

// `buttons` buttons, each an image with a text child, in a grid.
void buildMenu(World& w, int buttons) {
    // The screen has the same size as the canvas's reference resolution, so layout units and
    // pixels agree.
    Screen::setSize(1280, 720);
    GameObject& cv = w.createObject("Canvas");
    cv.AddComponent<Canvas>().referenceResolution = Vector2(1280.f, 720.f);
    cv.AddComponent<RectTransform>();
    rectAt(w, cv, "Background", Vector2(0.f), Vector2(800.f, 600.f)).AddComponent<Image>();
    GameObject& panel = rectAt(w, cv, "Panel", Vector2(20.f), Vector2(760.f, 560.f));
    for (int i = 0; i < buttons; ++i) {
        // Ten buttons to a row: button 155 is in column 5, row 15, at (380, 420). Steps of 76 by
        // 28 leave gaps of 6 and 4, and 200 buttons fill the panel's height exactly (20 * 28 =
        // 560).
        const Vector2 pos(static_cast<float>(i % 10) * 76.f, static_cast<float>(i / 10) * 28.f);
        GameObject& b = rectAt(w, panel, "Button" + std::to_string(i), pos, Vector2(70.f, 24.f));
        b.AddComponent<Image>();
        b.AddComponent<Button>();
        // Inset by 2 on each side: 70 - 4 = 66 and 24 - 4 = 20.
        rectAt(w, b, "Label", Vector2(2.f), Vector2(66.f, 20.f)).AddComponent<Text>().text = "Option";
    }
    GameObject& top = w.createObject("Overlay");
    top.AddComponent<Canvas>().sortingOrder = 1;
    rectAt(w, top, "Badge", Vector2(700.f, 500.f), Vector2(80.f, 80.f)).AddComponent<Image>();
}

void BM_Raycast(benchmark::State& state) {
    World w;
    buildMenu(w, static_cast<int>(state.range(0)));
    float x = 0;
    for (auto _ : state) {
        // Steps the point along one line, 37, 74 and so on up to 1221, then back to 0. Past x =
        // 800 it is off the background, so misses are timed as well as hits.
        x = x > 1200.f ? 0.f : x + 37.f;
        benchmark::DoNotOptimize(raycast(w, Vector2(x, 300.f)));
    }
    // Gives the library the button count, from which Complexity() fits the growth between 20 and
    // 200.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Raycast)->Arg(20)->Arg(200)->Complexity();

void BM_DrawList(benchmark::State& state) {
    World w;
    buildMenu(w, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(drawList(w));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DrawList)->Arg(20)->Arg(200)->Complexity();

void BM_Click(benchmark::State& state) {
    World w;
    buildMenu(w, 200);
    // The path needs at least 156 buttons, which the fixed 200 above provide.
    GameObject* target = w.find("Canvas/Panel/Button155");
    auto& ui = w.service<UiSystem>();
    int clicks = 0;
    target->GetComponent<Button>()->onClick.addListener([&] { ++clicks; });
    for (auto _ : state) benchmark::DoNotOptimize(ui.click(*target));
    // Each iteration must reach the listener exactly once; otherwise the timing would be of clicks
    // that did nothing.
    if (clicks != static_cast<int>(state.iterations())) state.SkipWithError("the clicks did not reach the button");
}
BENCHMARK(BM_Click);

}  // namespace

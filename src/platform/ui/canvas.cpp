/*
 * Works out how large a canvas is and which canvas an object belongs to. The sizes build on each
 * other: screenArea() picks the pixels, scaleFactor() compares them with the reference resolution,
 * and rootRect() divides one by the other. Nothing is stored, so a resized screen or camera
 * viewport shows in the next call.
 */
#include "platform/ui/canvas.h"

#include "platform/core/screen.h"
#include "platform/reflect/registry.h"

#include <cmath>

namespace zel::ui {

ZEL_COMPONENT(Canvas, "Canvas") {
    t.field("referenceResolution", &Canvas::referenceResolution);
    t.field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    t.field("sortingOrder", &Canvas::sortingOrder);
    t.field("renderMode", &Canvas::renderMode);
    t.field("worldCamera", &Canvas::worldCamera);
}

Rect Canvas::screenArea() const {
    const Rect screen{0.f, 0.f, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    if (renderMode != RenderMode::ScreenSpaceCamera) return screen;
    const Camera* cam = worldCamera.get();
    if (!cam || !cam->isActiveAndEnabled()) return screen;
    const ViewRect p = cam->pixelRect();
    return {p.x, p.y, p.width, p.height};
}

float Canvas::scaleFactor() const {
    const Vector2 ref = referenceResolution;
    // The negated comparisons also reject NaN, which would pass a plain `<= 0` test.
    if (!(ref.x > 0.f) || !(ref.y > 0.f) || !std::isfinite(ref.x) || !std::isfinite(ref.y)) return 1.f;
    const float match = std::isfinite(matchWidthOrHeight) ? mathf::Clamp01(matchWidthOrHeight) : 0.f;
    const Rect area = screenArea();
    if (!(area.width > 0.f) || !(area.height > 0.f)) return 1.f;
    // With reference 800x600 and an area of 1600x600, logW is 1 and logH is 0; a match of 0.5
    // gives 2^0.5, about 1.41.
    const float logW = std::log2(area.width / ref.x);
    const float logH = std::log2(area.height / ref.y);
    return std::exp2(mathf::LerpUnclamped(logW, logH, match));
}

Rect Canvas::rootRect() const {
    const float s = scaleFactor();
    const Rect area = screenArea();
    return {0.f, 0.f, area.width / s, area.height / s};
}

namespace {
// Keeps climbing after a hit, so the last Canvas found, the one nearest the root, wins. With
// requireEnabled a single disabled Canvas ends the search with nullptr, even if an enabled one was
// already found below it.
Canvas* topmostCanvas(const GameObject& go, bool requireEnabled) {
    Canvas* top = nullptr;
    for (const Transform* t = &go.transform(); t; t = t->parent()) {
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) {
            if (requireEnabled && !c->enabled()) return nullptr;
            top = c;
        }
    }
    return top;
}
}  // namespace

Canvas* layoutCanvasOf(const GameObject& go) { return topmostCanvas(go, false); }
Canvas* shownCanvasOf(const GameObject& go) { return topmostCanvas(go, true); }

}  // namespace zel::ui

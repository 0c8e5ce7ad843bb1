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
}

float Canvas::scaleFactor() const {
    const Vector2 ref = referenceResolution;
    if (!(ref.x > 0.f) || !(ref.y > 0.f) || !std::isfinite(ref.x) || !std::isfinite(ref.y)) return 1.f;
    const float match = std::isfinite(matchWidthOrHeight) ? mathf::Clamp01(matchWidthOrHeight) : 0.f;
    const float logW = std::log2(static_cast<float>(Screen::width()) / ref.x);
    const float logH = std::log2(static_cast<float>(Screen::height()) / ref.y);
    return std::exp2(mathf::LerpUnclamped(logW, logH, match));
}

Rect Canvas::rootRect() const {
    const float s = scaleFactor();
    return {0.f, 0.f, static_cast<float>(Screen::width()) / s, static_cast<float>(Screen::height()) / s};
}

namespace {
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

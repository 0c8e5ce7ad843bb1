/*
 * Computes where a RectTransform lies on the screen. space() collects the path up to the topmost
 * canvas, starts from canvasSpace(), or screenSpace() without a canvas, and applies childSpace()
 * once per RectTransform on the way down. Each RectSpace has its pivot at local zero, with origin
 * and scale mapping local units to pixels. The chain is recomputed at every call.
 */
#include "platform/ui/rect_transform.h"

#include "platform/core/game_object.h"
#include "platform/core/screen.h"
#include "platform/ui/canvas.h"

#include <vector>

namespace zel::ui {

ZEL_COMPONENT(RectTransform, "RectTransform") { RectTransform::describe(t); }

void RectTransform::describe(TypeBuilder<RectTransform>& t) {
    t.field("anchorMin", &RectTransform::anchorMin_);
    t.field("anchorMax", &RectTransform::anchorMax_);
    t.field("pivot", &RectTransform::pivot_);
    t.field("anchoredPosition", &RectTransform::anchoredPosition_);
    t.field("sizeDelta", &RectTransform::sizeDelta_);
}

// Negative scale can swap the corners, so they are sorted. Sorting would also turn a width of -10
// into +10, hence the check on the unsorted size.
Rect RectSpace::screenRect() const {
    const Vector2 a = toScreen(rect.min());
    const Vector2 b = toScreen(rect.max());
    Rect r = Rect::fromMinMax(glm::min(a, b), glm::max(a, b));
    // A rectangle squeezed to a negative size covers nothing.
    if (rect.width < 0) r.width = 0;
    if (rect.height < 0) r.height = 0;
    return r;
}

// The canvas's object contributes only its pivot: with a centred pivot and an 800 by 600 root, the
// local rectangle starts at (-400, -300) and the origin is the middle of the screen area.
RectSpace canvasSpace(const Canvas& canvas) {
    const float s = canvas.scaleFactor();
    const Rect root = canvas.rootRect();
    Vector2 pivot(0.f);
    if (auto* rt = canvas.gameObject().GetComponent<RectTransform>()) pivot = rt->pivot();
    RectSpace sp;
    sp.scale = Vector2(s);
    sp.rect = {-pivot.x * root.width, -pivot.y * root.height, root.width, root.height};
    const Rect area = canvas.screenArea();
    sp.origin = area.min() + pivot * area.size();
    return sp;
}

RectSpace screenSpace() {
    RectSpace sp;
    sp.rect = {0.f, 0.f, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    return sp;
}

// Anchors are fractions of the parent's size. In a parent 400 wide starting at -200, anchors 0 to
// 1 with sizeDelta -20 give width 380; a pivot of 0.5 lands at parent x 0 and the child spans -190
// to 190.
RectSpace childSpace(const RectSpace& parent, const RectTransform& rt) {
    const Rect& p = parent.rect;
    const Vector2 aMin = rt.anchorMin(), aMax = rt.anchorMax(), pivot = rt.pivot();
    const Vector2 size = p.size() * (aMax - aMin) + rt.sizeDelta();
    const Vector2 pivotInParent = p.min() + p.size() * (aMin + (aMax - aMin) * pivot) + rt.anchoredPosition();
    RectSpace sp;
    sp.origin = parent.toScreen(pivotInParent);
    sp.scale = parent.scale * rt.localScale();
    sp.rect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    return sp;
}

Vector2 RectTransform::localScale() const {
    const Vector3& s = transform().localScale();
    return {s.x, s.y};
}

void RectTransform::setLocalScale(Vector2 s) {
    transform().setLocalScale(Vector3(s.x, s.y, transform().localScale().z));
}

Canvas* RectTransform::canvas() const { return layoutCanvasOf(gameObject()); }

RectSpace RectTransform::space() const {
    // The path from the layout root down to this object.
    std::vector<const GameObject*> path;
    Canvas* root = nullptr;
    size_t rootAt = 0;
    for (const Transform* t = &transform(); t; t = t->parent()) {
        const GameObject& go = t->gameObject();
        path.push_back(&go);
        // Overwritten at every canvas met on the way up, so the outermost wins and nested canvases
        // are laid out as ordinary children.
        if (Canvas* c = go.GetComponent<Canvas>()) {
            root = c;
            rootAt = path.size() - 1;
        }
    }
    // From this object up to the topmost canvas's object (or the hierarchy root).
    if (root) path.resize(rootAt + 1);
    RectSpace sp = root ? canvasSpace(*root) : screenSpace();
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        // canvasSpace() already accounts for this object; applying its anchors too would place it
        // twice. Objects without a RectTransform leave the space unchanged.
        if (root && *it == &root->gameObject()) continue;
        if (auto* r = (*it)->GetComponent<RectTransform>()) sp = childSpace(sp, *r);
    }
    return sp;
}

}  // namespace zel::ui

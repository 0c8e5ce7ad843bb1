/*
 * Lays out UI rectangles in screen pixels, working them out from the hierarchy on each request and
 * storing no result. A request climbs from the object to its layout canvas, or to the topmost
 * parent when there is none, takes the root space there and applies each RectTransform on the way
 * back down. A space holds its pivot's pixel position and the accumulated scale, so a child needs
 * only its parent's space.
 */
#include "platform/ui/rect_transform.h"

#include "platform/core/game_object.h"
#include "platform/core/screen.h"
#include "platform/ui/canvas.h"


namespace zel::ui {

ZEL_COMPONENT(RectTransform, "RectTransform") { RectTransform::describe(t); }

void RectTransform::describe(TypeBuilder<RectTransform>& t) {
    t.field("anchorMin", &RectTransform::anchorMin_);
    t.field("anchorMax", &RectTransform::anchorMax_);
    t.field("pivot", &RectTransform::pivot_);
    t.field("anchoredPosition", &RectTransform::anchoredPosition_);
    t.field("sizeDelta", &RectTransform::sizeDelta_);
}

Rect RectSpace::screenRect() const {
    const Vector2 a = toScreen(rect.min());
    const Vector2 b = toScreen(rect.max());
    // Sorting the corners undoes a mirrored scale, but would also make a negative local size
    // positive, hence the checks on the local size below.
    Rect r = Rect::fromMinMax(glm::min(a, b), glm::max(a, b));
    // A rectangle squeezed to a negative size covers nothing.
    if (rect.width < 0) r.width = 0;
    if (rect.height < 0) r.height = 0;
    return r;
}

RectSpace canvasSpace(const Canvas& canvas) {
    const float s = canvas.scaleFactor();
    const Rect area = canvas.screenArea();
    const Rect root{0.f, 0.f, area.width / s, area.height / s};  // canvas.rootRect(), its two look-ups spared
    Vector2 pivot(0.f);
    // Only the pivot of the canvas's own RectTransform counts; its anchors, size and scale are
    // ignored.
    if (auto* rt = canvas.gameObject().GetComponent<RectTransform>()) pivot = rt->pivot();
    RectSpace sp;
    sp.scale = Vector2(s);
    sp.rect = {-pivot.x * root.width, -pivot.y * root.height, root.width, root.height};
    sp.origin = area.min() + pivot * area.size();
    return sp;
}

RectSpace screenSpace() {
    RectSpace sp;
    sp.rect = {0.f, 0.f, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    return sp;
}

RectSpace childSpace(const RectSpace& parent, const RectTransform& rt) {
    const Rect& p = parent.rect;
    const Vector2 aMin = rt.anchorMin(), aMax = rt.anchorMax(), pivot = rt.pivot();
    // With a parent 200 wide, anchors 0 to 1 and sizeDelta -20 give 180; equal anchors give
    // sizeDelta itself.
    const Vector2 size = p.size() * (aMax - aMin) + rt.sizeDelta();
    const Vector2 pivotInParent = p.min() + p.size() * (aMin + (aMax - aMin) * pivot) + rt.anchoredPosition();
    RectSpace sp;
    // Uses the parent's scale only, so the object's own localScale resizes it about its pivot
    // without moving the pivot.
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

namespace {

// The space of the rectangle on `t`, laid out from `root` (the topmost canvas above it, or none:
// the screen) down. Recursion instead of a list of the path: the layout runs many times a frame.
RectSpace spaceBelow(const Transform& t, const Canvas* root) {
    const GameObject& go = t.gameObject();
    // Tested before climbing, so nothing above the root canvas affects the layout.
    if (root && &go == &root->gameObject()) return canvasSpace(*root);
    RectSpace sp = t.parent() ? spaceBelow(*t.parent(), root) : screenSpace();
    if (auto* r = go.GetComponent<RectTransform>()) sp = childSpace(sp, *r);
    return sp;
}

}  // namespace

RectSpace RectTransform::space() const { return spaceBelow(transform(), layoutCanvasOf(gameObject())); }

}  // namespace zel::ui

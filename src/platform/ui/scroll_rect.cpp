/*
 * Keeps a content rectangle positioned inside a view rectangle and reports where it stands as a
 * 0..1 position per axis. Drags, code and scrollbar listeners all end in moveContent, which clamps
 * the shift in screen pixels, converts it to the content's parent units and writes the anchored
 * position. If the normalized position changed, it refreshes the bars and then invokes
 * onValueChanged. Bars are written back without notification, so a bar that moves the content does
 * not trigger itself again.
 */
#include "platform/ui/scroll_rect.h"

#include <cmath>

namespace zel::ui {

ZEL_COMPONENT(ScrollRect, "ScrollRect") {
    t.field("content", &ScrollRect::content);
    t.field("viewport", &ScrollRect::viewport);
    t.field("horizontal", &ScrollRect::horizontal);
    t.field("vertical", &ScrollRect::vertical);
    t.field("onValueChanged", &ScrollRect::onValueChanged);
    t.field("horizontalScrollbar", &ScrollRect::horizontalScrollbar);
    t.field("verticalScrollbar", &ScrollRect::verticalScrollbar);
}

namespace {

// Normalized position on one axis from the content's and the view's extents.
float normalizedOn(float contentMin, float contentSize, float viewMin, float viewSize) {
    const float hidden = contentSize - viewSize;
    // Written as a negated test so that a NaN extent also gives 0, and content that fits never
    // causes a division by zero.
    if (!(hidden > 0.f)) return 0.f;
    // Content starting at -50 with size 300 in a view 0..100 hides 200 pixels, 50 of them before
    // the view, which gives 0.25.
    return mathf::Clamp01((viewMin - contentMin) / hidden);
}

// The allowed range of a shift of the content on one axis.
float clampShift(float shift, float contentMin, float contentSize, float viewMin, float viewSize) {
    // Content that fits has no room to move, so the requested shift is dropped.
    if (!(contentSize > viewSize)) return 0.f;
    const float lo = (viewMin + viewSize) - (contentMin + contentSize);  // right/top edges meet
    const float hi = viewMin - contentMin;                               // left/bottom edges meet
    // Content 0..300 in a view 0..100 may shift between -200 and 0, so a request for -250 becomes
    // -200.
    return mathf::Clamp(shift, std::min(lo, hi), std::max(lo, hi));
}

}  // namespace

// The result is null when neither a viewport nor a RectTransform on this object exists, so callers
// must check it.
RectTransform* ScrollRect::view() const {
    if (RectTransform* v = viewport.get()) return v;
    return gameObject().GetComponent<RectTransform>();
}

Vector2 ScrollRect::normalizedPosition() const {
    RectTransform* c = content.get();
    RectTransform* v = view();
    if (!c || !v) return Vector2(0.f);
    const Rect cr = c->screenRect(), vr = v->screenRect();
    return {normalizedOn(cr.x, cr.width, vr.x, vr.width), normalizedOn(cr.y, cr.height, vr.y, vr.height)};
}

// The shift is applied to the given start state, not to the current one, so `startAnchored` and
// `start` must have been captured together.
void ScrollRect::moveContent(Vector2 startAnchored, Rect start, Vector2 pixels, bool alongX, bool alongY) {
    RectTransform* c = content.get();
    RectTransform* v = view();
    if (!c || !v) return;
    const Rect vr = v->screenRect();
    Vector2 shift(alongX ? clampShift(pixels.x, start.x, start.width, vr.x, vr.width) : 0.f,
                  alongY ? clampShift(pixels.y, start.y, start.height, vr.y, vr.height) : 0.f);
    // Screen pixels to the units of the content's parent.
    const Vector2 ownScale = c->space().scale, local = c->localScale();
    // The content's own scale includes its localScale, while anchoredPosition is in parent units,
    // so localScale is divided out. At 3 pixels per unit and a localScale of 1.5 the parent has 2
    // pixels per unit, and 40 pixels become 20 units. A zero scale gives no movement instead of a
    // division by zero.
    Vector2 perUnit(local.x != 0.f ? ownScale.x / local.x : 0.f, local.y != 0.f ? ownScale.y / local.y : 0.f);
    Vector2 units(perUnit.x != 0.f ? shift.x / perUnit.x : 0.f, perUnit.y != 0.f ? shift.y / perUnit.y : 0.f);
    const Vector2 before = normalizedPosition();
    c->setAnchoredPosition(startAnchored + units);
    // Rectangles are laid out on request, so this second reading already reflects the new anchored
    // position.
    const Vector2 after = normalizedPosition();
    if (after != before) {
        // The bars are updated first, so listeners of onValueChanged see them in step with the
        // content.
        syncScrollbars();
        onValueChanged.invoke(after);
    }
}

void ScrollRect::scrollIntoView(const RectTransform& item) {
    RectTransform* c = content.get();
    RectTransform* v = view();
    if (!c || !v) return;
    const Rect ir = item.screenRect(), vr = v->screenRect();
    // Gives the signed shift for one axis: for a view 0..100, an item at 120 of size 30 needs -50,
    // one at -20 needs +20, and one already inside needs 0.
    auto need = [](float lo, float size, float viewLo, float viewSize) {
        if (size >= viewSize) return viewLo - lo;  // too big: align its start
        if (lo < viewLo) return viewLo - lo;
        if (lo + size > viewLo + viewSize) return viewLo + viewSize - (lo + size);
        return 0.f;
    };
    const Vector2 shift(horizontal ? need(ir.x, ir.width, vr.x, vr.width) : 0.f,
                        vertical ? need(ir.y, ir.height, vr.y, vr.height) : 0.f);
    if (shift.x == 0.f && shift.y == 0.f) return;
    moveContent(c->anchoredPosition(), c->screenRect(), shift, horizontal, vertical);
}

void ScrollRect::awake() { linkScrollbars(); }
void ScrollRect::onDestroy() { unlinkScrollbars(); }

void ScrollRect::linkScrollbars() {
    // Dropping the old listeners first keeps a repeated call from registering two on the same bar.
    unlinkScrollbars();
    Ref<Scrollbar> bars[2] = {horizontalScrollbar, verticalScrollbar};
    for (int axis = 0; axis < 2; ++axis) {
        Scrollbar* bar = bars[axis].get();
        if (!bar) continue;
        // The listener holds a Ref, not a raw pointer, and checks it on each call, because the bar
        // may outlive this view.
        Ref<ScrollRect> self(this);
        links_[axis].bar = bars[axis];
        links_[axis].listener = bar->onValueChanged.addListener([self, axis](float value) {
            ScrollRect* view = self.get();
            if (!view || view->syncing_) return;
            Vector2 p = view->normalizedPosition();
            // Axis 0 is x and the horizontal bar, axis 1 is y and the vertical bar; the other
            // component keeps its current position.
            p[axis] = value;
            view->setNormalizedPosition(p);
        });
    }
    syncScrollbars();
}

void ScrollRect::unlinkScrollbars() {
    for (Link& l : links_) {
        if (Scrollbar* bar = l.bar.get()) bar->onValueChanged.removeListener(l.listener);
        // Clearing the link makes another unlink harmless and stops syncScrollbars from driving
        // this bar.
        l = {};
    }
}

void ScrollRect::syncScrollbars() {
    RectTransform* c = content.get();
    RectTransform* v = view();
    // This also runs every lateUpdate, so the bars follow changes of content or view size that did
    // not go through moveContent.
    if (!c || !v || syncing_) return;
    const Rect cr = c->screenRect(), vr = v->screenRect();
    const Vector2 p = normalizedPosition();
    syncing_ = true;
    for (int axis = 0; axis < 2; ++axis) {
        Scrollbar* bar = links_[axis].bar.get();
        if (!bar) continue;
        const float contentSize = axis == 0 ? cr.width : cr.height, viewSize = axis == 0 ? vr.width : vr.height;
        // A view of 100 over content of 400 gives a handle of 0.25; empty content gives a
        // full-length handle.
        bar->setSize(contentSize > 0.f ? mathf::Clamp01(viewSize / contentSize) : 1.f);
        // Only a view that can move on this axis drives its bar: a bar set before the view is
        // laid out keeps its value.
        if (contentSize > viewSize) bar->setValueWithoutNotify(p[axis]);
    }
    syncing_ = false;
}

void ScrollRect::setNormalizedPosition(Vector2 p) {
    RectTransform* c = content.get();
    RectTransform* v = view();
    // NaN is rejected here because clamping would not reliably remove it.
    if (!c || !v || std::isnan(p.x) || std::isnan(p.y)) return;
    p = glm::clamp(p, Vector2(0.f), Vector2(1.f));
    const Rect cr = c->screenRect(), vr = v->screenRect();
    // Where the content's minimum corner goes for that position.
    const Vector2 target = vr.min() - p * (cr.size() - vr.size());
    Vector2 shift = target - cr.min();
    if (!(cr.width > vr.width)) shift.x = 0.f;
    if (!(cr.height > vr.height)) shift.y = 0.f;
    // Code may set a position on an axis the player cannot drag.
    moveContent(c->anchoredPosition(), cr, shift, true, true);
}

void ScrollRect::setHorizontalNormalizedPosition(float x) { setNormalizedPosition({x, normalizedPosition().y}); }
void ScrollRect::setVerticalNormalizedPosition(float y) { setNormalizedPosition({normalizedPosition().x, y}); }

void ScrollRect::onBeginDrag(const PointerEvent&) {
    RectTransform* c = content.get();
    dragging_ = c != nullptr;
    if (!c) return;
    // Both start values are kept for the whole drag, since onDrag applies the pointer's total
    // movement since the press. A pointer that overshoots the end must therefore come back to
    // where the content stopped before it moves again.
    dragStartAnchored_ = c->anchoredPosition();
    dragStartContent_ = c->screenRect();
}

void ScrollRect::onDrag(const PointerEvent& e) {
    if (!dragging_) return;
    moveContent(dragStartAnchored_, dragStartContent_, e.position - e.pressPosition, horizontal, vertical);
}

}  // namespace zel::ui

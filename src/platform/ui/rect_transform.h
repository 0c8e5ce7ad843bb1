#pragma once
// The rectangle of a UI object, laid out inside its parent's rectangle. It sits on the same
// object as the Transform, which stays the object's 3D transform; layout uses only the
// Transform's localScale (x and y), not its position or rotation.
//
// Layout, in the parent's units: the anchors pick a region of the parent's rectangle
// (anchorMin..anchorMax as fractions of it); the rectangle is that region grown by sizeDelta,
// placed so that its pivot sits at the pivot's point of the region moved by anchoredPosition.
// The root of a canvas is the whole screen in canvas units; the canvas's scale factor turns
// units into pixels. Objects without a RectTransform between two rectangles pass their parent's
// rectangle through unchanged. A RectTransform under no Canvas is laid out against the screen
// at one pixel per unit.
//
// Screen rectangles are in pixels with the origin at the bottom-left corner of the screen and
// y pointing up (not the top-left, y-down convention of window systems).
//
// Scene fields: anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta (each [x, y]).
#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/reflect/registry.h"
#include "platform/ui/rect.h"

namespace zel::ui {

class Canvas;
class RectTransform;

// A laid-out local space: the screen position of its origin (the pivot), screen pixels per local
// unit on each axis, and the rectangle in local units (relative to the pivot).
struct RectSpace {
    Vector2 origin{0.f};
    Vector2 scale{1.f};
    Rect rect;

    Vector2 toScreen(Vector2 local) const { return origin + scale * local; }
    // The rectangle in screen pixels (a mirrored scale still gives a positive size).
    Rect screenRect() const;
};

// The root space of a canvas (the whole screen), and the space of `rt` inside `parent`.
RectSpace canvasSpace(const Canvas& canvas);
RectSpace screenSpace();  // the screen at one pixel per unit, for rectangles under no canvas
RectSpace childSpace(const RectSpace& parent, const RectTransform& rt);

class RectTransform final : public Component {
public:
    const Vector2& anchorMin() const { return anchorMin_; }
    const Vector2& anchorMax() const { return anchorMax_; }
    const Vector2& pivot() const { return pivot_; }
    const Vector2& anchoredPosition() const { return anchoredPosition_; }
    const Vector2& sizeDelta() const { return sizeDelta_; }
    void setAnchorMin(Vector2 v) { anchorMin_ = v; }
    void setAnchorMax(Vector2 v) { anchorMax_ = v; }
    void setAnchors(Vector2 min, Vector2 max) {
        anchorMin_ = min;
        anchorMax_ = max;
    }
    void setPivot(Vector2 v) { pivot_ = v; }
    void setAnchoredPosition(Vector2 v) { anchoredPosition_ = v; }
    void setSizeDelta(Vector2 v) { sizeDelta_ = v; }
    // Scale comes from the object's transform: localScale x and y.
    Vector2 localScale() const;
    void setLocalScale(Vector2 s);

    // This rectangle's laid-out space (computed now from the hierarchy and the screen size).
    RectSpace space() const;
    // In local units, relative to the pivot.
    Rect rect() const { return space().rect; }
    // In screen pixels; origin bottom-left, y up.
    Rect screenRect() const { return space().screenRect(); }
    Vector2 screenCenter() const { return screenRect().center(); }
    // The canvas this rectangle is laid out in (see layoutCanvasOf), or nullptr.
    Canvas* canvas() const;

    static void describe(TypeBuilder<RectTransform>& t);

private:
    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_{0.f, 0.f};
    Vector2 sizeDelta_{100.f, 100.f};
};

}  // namespace zel::ui

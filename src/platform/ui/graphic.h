#pragma once
// The base of everything the UI draws. A graphic covers its object's RectTransform rectangle;
// when `raycastTarget` is set it also catches the pointer there, blocking whatever is drawn
// beneath it, even when it is fully transparent.
//
// Scene fields: color ([r, g, b] or [r, g, b, a]), raycastTarget.
#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/ui/rect.h"

namespace zel::ui {

class Canvas;
class RectTransform;

class Graphic : public Component {
public:
    Color color;
    bool raycastTarget = true;

    // The RectTransform on this object, or nullptr (a graphic without one is never drawn or hit).
    RectTransform* rectTransform() const;
    // The canvas this graphic is shown under, or nullptr (see shownCanvasOf).
    Canvas* canvas() const;
    // Screen pixels, origin bottom-left, y up; empty without a RectTransform.
    Rect screenRect() const;

protected:
    Graphic() = default;
};

}  // namespace zel::ui

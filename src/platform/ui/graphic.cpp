/*
 * Registers the fields graphics share and finds a graphic's rectangle and canvas by looking them
 * up on its object at each call; no result is kept here, so nothing needs refreshing after a
 * layout change.
 */
#include "platform/ui/graphic.h"

#include "platform/core/game_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace zel::ui {

ZEL_COMPONENT(Graphic, "Graphic") {
    t.field("color", &Graphic::color);
    t.field("raycastTarget", &Graphic::raycastTarget);
}

RectTransform* Graphic::rectTransform() const { return gameObject().GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const { return shownCanvasOf(gameObject()); }

Rect Graphic::screenRect() const {
    RectTransform* rt = rectTransform();
    return rt ? rt->screenRect() : Rect{};
}

}  // namespace zel::ui

/*
 * Turns the fill settings into shapes for the drawing side: a cut-down rectangle for linear fills,
 * a start angle and signed sweep for radial ones. Both read through fillAmount() and fillOrigin(),
 * which clamp on reading, so the raw fields may be set in any order.
 */
#include "platform/ui/image.h"

#include <cmath>

namespace zel::ui {

ZEL_COMPONENT(Image, "Image") {
    t.inherit<Graphic>();
    Image::describe(t);
}

void Image::describe(TypeBuilder<Image>& t) {
    t.field("sprite", &Image::sprite);
    t.field("type", &Image::type);
    t.field("fillAmount", &Image::fillAmount_);
    t.field("fillMethod", &Image::fillMethod);
    t.field("fillOrigin", &Image::fillOrigin_);
    t.field("fillClockwise", &Image::fillClockwise);
    t.field("preserveAspect", &Image::preserveAspect);
    t.field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
}

// NaN compares false with any bound, so it is caught before the clamp.
float Image::fillAmount() const { return std::isnan(fillAmount_) ? 0.f : mathf::Clamp01(fillAmount_); }

int Image::fillOrigin() const {
    const int last = fillMethod == FillMethod::Radial360 ? 3 : 1;
    return mathf::Clamp(fillOrigin_, 0, last);
}

// Filling from the far side moves the near edge: x 100, width 200, a quarter from the right gives
// x 250, width 50.
Rect Image::visibleScreenRect() const {
    Rect r = screenRect();
    if (type != ImageType::Filled || fillMethod == FillMethod::Radial360) return r;
    const float f = fillAmount();
    const bool fromFar = fillOrigin() == 1;
    if (fillMethod == FillMethod::Horizontal) {
        const float w = r.width * f;
        if (fromFar) r.x += r.width - w;
        r.width = w;
    } else {
        const float h = r.height * f;
        if (fromFar) r.y += r.height - h;
        r.height = h;
    }
    return r;
}

// A quarter clockwise from the top is start 90, sweep -90, ending at the right.
RadialFill Image::radialFill() const {
    static constexpr float kStart[4] = {270.f, 0.f, 90.f, 180.f};  // bottom, right, top, left
    const float sweep = 360.f * fillAmount();
    return {kStart[fillOrigin()], fillClockwise ? -sweep : sweep};
}

}  // namespace zel::ui

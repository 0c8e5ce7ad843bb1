#pragma once
// An image: a flat colour, or a sprite (named texture in the assets) tinted by the colour.
// A Sliced image keeps the sprite's border (its corners and edges, from the sprite sheet's
// sprites.json, see sprite_info.h) at their size and stretches only the middle, so one small
// rounded-corner sprite frames buttons and panels of any size; the border shows at
// border ÷ pixelsPerUnitMultiplier canvas units, never more than half the rectangle.
// A Filled image shows only part of its rectangle: `fillAmount` (0..1) of it, growing from
// `fillOrigin` in the direction of `fillMethod`.
//   Horizontal: origin 0 = left edge, 1 = right edge.
//   Vertical:   origin 0 = bottom edge, 1 = top edge.
//   Radial360:  a sweep around the centre starting at 0 = bottom, 1 = right, 2 = top, 3 = left,
//               clockwise when `fillClockwise` is set.
//
// Scene fields: color, raycastTarget, sprite, type ("Simple" | "Filled" | "Sliced"), fillAmount,
// fillMethod ("Horizontal" | "Vertical" | "Radial360"), fillOrigin, fillClockwise, preserveAspect,
// pixelsPerUnitMultiplier.
#include "platform/reflect/registry.h"
#include "platform/ui/enum_field.h"
#include "platform/ui/graphic.h"

#include <string>

namespace zel::ui {

enum class ImageType { Simple, Filled, Sliced };
enum class FillMethod { Horizontal, Vertical, Radial360 };
template <>
struct EnumNames<ImageType> {
    static constexpr std::array<const char*, 3> names{"Simple", "Filled", "Sliced"};
};
template <>
struct EnumNames<FillMethod> {
    static constexpr std::array<const char*, 3> names{"Horizontal", "Vertical", "Radial360"};
};

// A radial fill as angles in degrees, counter-clockwise from the +x axis (screen right).
// `sweepDegrees` is negative for a clockwise fill.
struct RadialFill {
    float startDegrees = 0;
    float sweepDegrees = 0;
};

class Image : public Graphic {
public:
    std::string sprite;  // empty: a plain colour rectangle
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    bool fillClockwise = true;
    bool preserveAspect = false;
    float pixelsPerUnitMultiplier = 1.f;

    // Always within 0..1 (a value from a file or code outside that range, or not a number, is
    // clamped; NaN reads as 0).
    float fillAmount() const;
    void setFillAmount(float v) { fillAmount_ = v; }
    // Always valid for the fill method (0..1 for linear fills, 0..3 for radial).
    int fillOrigin() const;
    void setFillOrigin(int o) { fillOrigin_ = o; }

    // For the drawing side: the part of the screen rectangle a linear fill shows (the whole
    // rectangle for a Simple image), and the sector a radial fill shows.
    Rect visibleScreenRect() const;
    RadialFill radialFill() const;

    static void describe(TypeBuilder<Image>& t);

private:
    float fillAmount_ = 1.f;
    int fillOrigin_ = 0;
};

}  // namespace zel::ui

namespace zel {
template <>
struct FieldTraits<ui::ImageType> : ui::NamedEnumTraits<ui::ImageType> {};
template <>
struct FieldTraits<ui::FillMethod> : ui::NamedEnumTraits<ui::FillMethod> {};
}  // namespace zel

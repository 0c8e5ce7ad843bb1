#pragma once
// A line or block of text drawn in its rectangle, placed by `alignment`.
//
// An outline (outlineWidth canvas units, 0: none) in outlineColor keeps text readable over a
// busy 3D view (HUD numbers).
//
// Scene fields: color, raycastTarget, text, font (a font file name; empty: the default font),
// fontSize (canvas units), alignment ("UpperLeft" ... "LowerRight", see TextAlignment),
// fontStyle ("Normal" | "Bold" | "Italic" | "BoldAndItalic"), outlineWidth, outlineColor.
#include "platform/ui/enum_field.h"
#include "platform/ui/graphic.h"

#include <string>

namespace zel::ui {

enum class TextAlignment { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
                           LowerLeft, LowerCenter, LowerRight };
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
template <>
struct EnumNames<TextAlignment> {
    static constexpr std::array<const char*, 9> names{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                      "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                      "LowerLeft",  "LowerCenter",  "LowerRight"};
};
template <>
struct EnumNames<FontStyle> {
    static constexpr std::array<const char*, 4> names{"Normal", "Bold", "Italic", "BoldAndItalic"};
};

class Text : public Graphic {
public:
    std::string text;
    std::string font;
    int fontSize = 14;
    TextAlignment alignment = TextAlignment::UpperLeft;
    FontStyle fontStyle = FontStyle::Normal;
    float outlineWidth = 0.f;
    Color outlineColor{0, 0, 0, 1};

    // For code and bindings.
    void setText(std::string s) { text = std::move(s); }
};

}  // namespace zel::ui

namespace zel {
template <>
struct FieldTraits<ui::TextAlignment> : ui::NamedEnumTraits<ui::TextAlignment> {};
template <>
struct FieldTraits<ui::FontStyle> : ui::NamedEnumTraits<ui::FontStyle> {};
}  // namespace zel

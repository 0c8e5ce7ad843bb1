/*
 * Registers the fields of Text, and SetText as a method that UI bindings can call by name, on top
 * of what Graphic registers.
 */
#include "platform/ui/text.h"

#include "platform/reflect/registry.h"

namespace zel::ui {

ZEL_COMPONENT(Text, "Text") {
    t.inherit<Graphic>();
    t.field("text", &Text::text);
    t.field("font", &Text::font);
    t.field("fontSize", &Text::fontSize);
    t.field("alignment", &Text::alignment);
    t.field("fontStyle", &Text::fontStyle);
    t.field("outlineWidth", &Text::outlineWidth);
    t.field("outlineColor", &Text::outlineColor);
    t.method("SetText", &Text::setText);
}

}  // namespace zel::ui

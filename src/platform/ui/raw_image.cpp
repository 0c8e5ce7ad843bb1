/*
 * Registers the texture name and uvRect on top of the inherited Graphic fields.
 */
#include "platform/ui/raw_image.h"

#include "platform/reflect/registry.h"

namespace zel::ui {

ZEL_COMPONENT(RawImage, "RawImage") {
    t.inherit<Graphic>();
    t.field("texture", &RawImage::texture);
    t.field("uvRect", &RawImage::uvRect);
}

}  // namespace zel::ui

/*
 * Passes its own enabling and disabling on to the referenced object, and does nothing when none is
 * set.
 */
#include "ui/SecondaryCanvas.h"

#include "platform/reflect/registry.h"

namespace zel {

void SecondaryCanvas::onEnable() {
    if (Sec_Canvas) Sec_Canvas->SetActive(true);
}

void SecondaryCanvas::onDisable() {
    if (Sec_Canvas) Sec_Canvas->SetActive(false);
}

ZEL_COMPONENT(SecondaryCanvas, "SecondaryCanvas") { t.field("Sec_Canvas", &SecondaryCanvas::Sec_Canvas); }

}  // namespace zel

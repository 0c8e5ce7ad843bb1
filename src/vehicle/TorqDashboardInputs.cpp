/*
 * Points the needle references for the chosen _UIType at the needle objects and registers the
 * gauge fields by name.
 */
#include "vehicle/TorqDashboardInputs.h"

#include "platform/reflect/registry.h"
#include "platform/ui/rect_transform.h"

namespace zel {

void TorqDashboardInputs::resolveNeedles() {
    // Only the pair of the kind in use is set and the other keeps its values, so this must run
    // again after _UIType or a needle changes.
    if (_UIType == UI) {
        RPMNeedleUI = RPMNeedle ? RPMNeedle->GetComponent<ui::RectTransform>() : nullptr;
        KMHNeedleUI = KMHNeedle ? KMHNeedle->GetComponent<ui::RectTransform>() : nullptr;
    } else {
        RPMNeedleLume = RPMNeedle;
        KMHNeedleLume = KMHNeedle;
    }
}

ZEL_COMPONENT(TorqDashboardInputs, "TorqDashboardInputs") {
    using C = TorqDashboardInputs;
    t.field("_UIType", &C::_UIType);
    t.field("RPMNeedle", &C::RPMNeedle);
    t.field("KMHNeedle", &C::KMHNeedle);
    t.field("RPMNeedleUI", &C::RPMNeedleUI);
    t.field("KMHNeedleUI", &C::KMHNeedleUI);
    t.field("RPMNeedleLume", &C::RPMNeedleLume);
    t.field("KMHNeedleLume", &C::KMHNeedleLume);
    t.field("RPM", &C::RPM);
    t.field("KMH", &C::KMH);
    t.field("Gear", &C::Gear);
}

}  // namespace zel

#pragma once
// A canvas group fades and gates a whole subtree: its alpha multiplies the alpha of everything
// beneath it, `interactable` false makes every selectable beneath it non-interactable, and
// `blocksRaycasts` false lets the pointer through every graphic beneath it. Groups nest: the
// effects of all enabled groups up the hierarchy combine, up to and including the first one
// with `ignoreParentGroups` set.
//
// Scene fields: alpha, interactable, blocksRaycasts, ignoreParentGroups.
#include "platform/core/component.h"

namespace zel::ui {

class CanvasGroup : public Component {
public:
    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

// The combined state of the groups above (and on) an object.
struct GroupState {
    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;

    // Folds in one object's enabled groups (for a walk from the root down).
    GroupState under(const GameObject& go) const;
};

// The combined state for `go`, walking up its ancestors.
GroupState groupStateOf(const GameObject& go);

}  // namespace zel::ui

/*
 * Combines canvas groups from the root down. groupStateOf() collects the ancestors and folds them
 * through under(), the same step a top-down tree walk can apply one object at a time.
 */
#include "platform/ui/canvas_group.h"

#include "platform/core/game_object.h"
#include "platform/reflect/registry.h"

#include <vector>

namespace zel::ui {

ZEL_COMPONENT(CanvasGroup, "CanvasGroup") {
    t.field("alpha", &CanvasGroup::alpha);
    t.field("interactable", &CanvasGroup::interactable);
    t.field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
    t.field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

GroupState GroupState::under(const GameObject& go) const {
    GroupState s = *this;
    for (CanvasGroup* g : go.GetComponents<CanvasGroup>()) {
        if (!g->enabled()) continue;
        // Discards everything gathered so far, including groups earlier on this same object,
        // before this group's own values apply: parent alpha 0.5 and own alpha 0.8 give 0.8, not
        // 0.4.
        if (g->ignoreParentGroups) s = GroupState{};
        s.alpha *= mathf::Clamp01(g->alpha);
        s.interactable = s.interactable && g->interactable;
        s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
    }
    return s;
}

GroupState groupStateOf(const GameObject& go) {
    std::vector<const GameObject*> path;
    for (const Transform* t = &go.transform(); t; t = t->parent()) path.push_back(&t->gameObject());
    GroupState s;
    // The path was collected leaf first; it is folded in reverse because a reset must drop
    // ancestors, not descendants.
    for (auto it = path.rbegin(); it != path.rend(); ++it) s = s.under(**it);
    return s;
}

}  // namespace zel::ui

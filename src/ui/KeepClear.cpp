/*
 * Remembers the anchored position once in awake, then starts again from it on each late update
 * before measuring, so shifts don't add up and the element returns when room comes back. A
 * position set elsewhere after awake is overwritten.
 */
#include "ui/KeepClear.h"

#include "platform/reflect/registry.h"
#include "platform/ui/rect_transform.h"

#include <algorithm>

namespace zel {

ZEL_COMPONENT(KeepClear, "KeepClear") {
    t.field("clearOf", &KeepClear::clearOf);
    t.field("margin", &KeepClear::margin);
}

void KeepClear::awake() {
    if (auto* rt = gameObject().GetComponent<ui::RectTransform>()) {
        placed_ = rt->anchoredPosition();
        havePlace_ = true;
    }
    place();
}

void KeepClear::lateUpdate() { place(); }

void KeepClear::place() {
    auto* rt = gameObject().GetComponent<ui::RectTransform>();
    if (!rt || !havePlace_) return;
    rt->setAnchoredPosition(placed_);
    if (rt->sizeDelta().x <= 0) return;
    const ui::Rect mine = rt->screenRect();
    const float perUnit = mine.width / rt->sizeDelta().x;  // screen pixels per canvas unit
    if (perUnit <= 0) return;
    float overlap = 0;
    for (const Ref<GameObject>& other : clearOf) {
        const ui::RectTransform* ort = other ? other->GetComponent<ui::RectTransform>() : nullptr;
        if (!ort || !other->activeInHierarchy()) continue;
        const ui::Rect theirs = ort->screenRect();
        const bool sameRow = mine.yMin() < theirs.yMax() && theirs.yMin() < mine.yMax();
        // Elements wholly to the left don't count. With 0.5 pixels per unit, our right edge at 600
        // and theirs at 590, overlap is 600 + 6 - 590 = 16 pixels, a move of 32 units.
        if (sameRow && theirs.xMax() > mine.xMin()) overlap = std::max(overlap, mine.xMax() + margin * perUnit - theirs.xMin());
    }
    if (overlap > 0) rt->setAnchoredPosition(placed_ - Vector2(overlap / perUnit, 0));
}

}  // namespace zel

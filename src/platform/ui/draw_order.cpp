#include "platform/ui/draw_order.h"

#include "platform/core/screen.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

#include <algorithm>

namespace zel::ui {

namespace {

void visit(GameObject& go, const RectSpace& parentSpace, const GroupState& parentGroups, Canvas& canvas, bool isRoot,
           std::vector<DrawItem>& out) {
    if (go.isDestroyed() || !go.born() || !go.activeSelf()) return;
    RectSpace space = parentSpace;
    GroupState groups = parentGroups;
    RectTransform* rt = go.GetComponent<RectTransform>();
    if (!isRoot) {
        if (Canvas* nested = go.GetComponent<Canvas>(); nested && !nested->enabled()) return;
        if (rt) space = childSpace(parentSpace, *rt);
        groups = parentGroups.under(go);
    }
    if (rt) {
        const Rect r = space.screenRect();
        for (Graphic* g : go.GetComponents<Graphic>()) {
            if (g->enabled()) out.push_back({g, &canvas, r, groups.alpha, groups.blocksRaycasts});
        }
    }
    for (Transform* child : go.transform().children()) visit(child->gameObject(), space, groups, canvas, false, out);
}

}  // namespace

std::vector<Canvas*> canvasOrder(World& world) {
    std::vector<Canvas*> roots;
    for (GameObject* go : world.objects()) {
        if (!go->born() || !go->activeInHierarchy()) continue;
        Canvas* c = go->GetComponent<Canvas>();
        if (!c || !c->enabled() || layoutCanvasOf(*go) != c) continue;
        roots.push_back(c);
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return roots;
}

std::vector<DrawItem> drawList(World& world) {
    std::vector<DrawItem> out;
    for (Canvas* c : canvasOrder(world)) {
        GameObject& go = c->gameObject();
        visit(go, canvasSpace(*c), groupStateOf(go), *c, true, out);
    }
    return out;
}

std::vector<Graphic*> drawOrder(World& world) {
    std::vector<Graphic*> out;
    for (const DrawItem& d : drawList(world)) out.push_back(d.graphic);
    return out;
}

Graphic* raycast(World& world, Vector2 p) {
    if (!(p.x >= 0.f && p.y >= 0.f && p.x < static_cast<float>(Screen::width()) &&
          p.y < static_cast<float>(Screen::height())))
        return nullptr;
    const std::vector<DrawItem> items = drawList(world);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->graphic->raycastTarget && it->blocksRaycasts && it->screenRect.contains(p)) return it->graphic;
    }
    return nullptr;
}

}  // namespace zel::ui

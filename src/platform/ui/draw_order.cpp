/*
 * Flattens the UI trees of a world into one back-to-front list and hit-tests against that same
 * list. canvasOrder() picks and sorts the root canvases, drawList() seeds each with its space and
 * group state, and visit() descends from there, handing every child the space, groups and clip it
 * inherits. raycast() reads the list from its end. The list is rebuilt on each call and holds
 * plain pointers to graphics and canvases, so it should not outlive changes to the objects.
 */
#include "platform/ui/draw_order.h"

#include "platform/core/screen.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

namespace zel::ui {

namespace {

// What a component is to the walk. Classified once per dynamic type: the walk visits every
// component of every UI object, and chains of dynamic casts are most of its cost otherwise.
enum Kind : unsigned { kRect = 1, kCanvas = 2, kGroup = 4, kGraphic = 8, kMask = 16 };

// Looks the dynamic type up in a small per-thread table and runs the casts only on a miss. Being
// thread_local, the table needs no lock. The bits can combine, since one type may match several
// casts.
unsigned kindOf(Component& c) {
    thread_local std::vector<std::pair<const std::type_info*, unsigned>> known;
    const std::type_info* type = &typeid(c);
    for (const auto& [t, k] : known) {
        if (t == type) return k;
    }
    const unsigned k = (dynamic_cast<RectTransform*>(&c) ? kRect : 0u) | (dynamic_cast<Canvas*>(&c) ? kCanvas : 0u) |
                       (dynamic_cast<CanvasGroup*>(&c) ? kGroup : 0u) | (dynamic_cast<Graphic*>(&c) ? kGraphic : 0u) |
                       (dynamic_cast<RectMask*>(&c) ? kMask : 0u);
    known.emplace_back(type, k);
    return k;
}

// What a subtree inherits from above.
struct Inherited {
    RectSpace space;
    GroupState groups;
    bool clipped = false;
    Rect clip;
};

// Appends the graphics of `go`, then those of its children, so children land on top. An object
// that is destroyed, unborn or inactive drops its whole subtree.
void visit(GameObject& go, const Inherited& above, Canvas& canvas, bool isRoot, std::vector<DrawItem>& out) {
    if (go.isDestroyed() || !go.born() || !go.activeSelf()) return;
    // One pass over the components: the rectangle, a nested canvas, groups, graphics.
    RectTransform* rt = nullptr;
    unsigned kinds = 0;
    bool masks = false;
    for (const auto& c : go.components()) {
        if (c->isDestroyed()) continue;
        const unsigned k = kindOf(*c);
        if ((k & kRect) && !rt) rt = static_cast<RectTransform*>(c.get());
        if ((k & kCanvas) && !isRoot && !c->enabled()) return;  // a disabled nested canvas hides its tree
        if ((k & kMask) && c->enabled()) masks = true;
        kinds |= k;
    }
    Inherited here = above;
    // For the root, drawList() has already filled in the space and groups. Folding them again
    // would count the canvas object's own group twice, turning an alpha of 0.5 into 0.25.
    if (!isRoot) {
        // Without a RectTransform the parent's space passes through unchanged: the object draws
        // nothing itself, but its children are still laid out and visited.
        if (rt) here.space = childSpace(above.space, *rt);
        if (kinds & kGroup) here.groups = above.groups.under(go);
    }
    const Rect r = here.space.screenRect();
    if (rt && (kinds & kGraphic)) {
        // Needs a second pass because a graphic may come before the RectTransform, or before a
        // disabled Canvas, in the component list.
        for (const auto& c : go.components()) {
            if (c->isDestroyed() || !c->enabled() || !(kindOf(*c) & kGraphic)) continue;
            out.push_back({static_cast<Graphic*>(c.get()), &canvas, r, here.groups.alpha, here.groups.blocksRaycasts,
                           here.clipped, here.clip});
        }
    }
    // A mask clips what lies beneath it (its own graphic is drawn whole).
    if (rt && masks) {
        // `clip` means nothing until `clipped` is set, so the first mask replaces it and later
        // ones narrow it: spans 0 to 100 and 50 to 150 leave 50 to 100.
        here.clip = here.clipped ? here.clip.intersect(r) : r;
        here.clipped = true;
    }
    for (Transform* child : go.transform().children()) visit(child->gameObject(), here, canvas, false, out);
}

}  // namespace

std::vector<Canvas*> canvasOrder(World& world) {
    std::vector<Canvas*> roots;
    for (GameObject* go : world.objects()) {
        Canvas* c = nullptr;
        for (const auto& comp : go->components()) {
            if (!comp->isDestroyed() && (kindOf(*comp) & kCanvas)) {
                c = static_cast<Canvas*>(comp.get());
                break;
            }
        }
        // A nested canvas fails the layoutCanvasOf() test, as its topmost canvas is another one;
        // visit() reaches it through that outer tree, so it is not drawn twice.
        if (!c || !c->enabled() || !go->born() || !go->activeInHierarchy() || layoutCanvasOf(*go) != c) continue;
        roots.push_back(c);
    }
    // The sort must be stable: equal sortingOrder values keep the order of world.objects().
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return roots;
}

std::vector<DrawItem> drawList(World& world) {
    std::vector<DrawItem> out;
    for (Canvas* c : canvasOrder(world)) {
        GameObject& go = c->gameObject();
        Inherited root;
        root.space = canvasSpace(*c);
        // Includes groups on ancestors above the canvas, which visit() never sees because it
        // starts at the canvas object.
        root.groups = groupStateOf(go);
        visit(go, root, *c, true, out);
    }
    return out;
}

std::vector<Graphic*> drawOrder(World& world) {
    std::vector<Graphic*> out;
    for (const DrawItem& d : drawList(world)) out.push_back(d.graphic);
    return out;
}

Graphic* raycast(World& world, Vector2 p) {
    // Negated as a whole so that NaN coordinates miss too. The upper edges are exclusive: on a
    // screen 800 wide, x = 799.5 can hit and x = 800 cannot.
    if (!(p.x >= 0.f && p.y >= 0.f && p.x < static_cast<float>(Screen::width()) &&
          p.y < static_cast<float>(Screen::height())))
        return nullptr;
    const std::vector<DrawItem> items = drawList(world);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->graphic->raycastTarget && it->blocksRaycasts && it->screenRect.contains(p) &&
            (!it->clipped || it->clip.contains(p)))
            return it->graphic;
    }
    return nullptr;
}

}  // namespace zel::ui

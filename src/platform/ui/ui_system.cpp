/*
 * Turns pointer positions into press, drag, release and click calls on the components under them.
 * pointerDown stores the handlers found at the press in pointers_, and pointerMove and release
 * work from that record. Open dropdown lists come first: a press on one of their rows is kept in
 * optionPresses_ instead and ends in a selection. Handlers may call back into this class, so
 * entries are stored or erased before a handler runs. click and pointer send a scripted pointer
 * down the same path.
 */
#include "platform/ui/ui_system.h"

#include "platform/ui/dropdown.h"

#include "platform/core/screen.h"
#include "platform/log/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_order.h"
#include "platform/ui/graphic.h"
#include "platform/ui/navigation.h"
#include "platform/ui/rect_transform.h"

#include <fmt/format.h>

namespace zel::ui {

namespace {

// The first active, enabled component implementing I on `from` or up its ancestors.
template <typename I>
Component* findHandler(GameObject* from) {
    // The nearest object wins, so a press on a label inside a button reaches the button when the
    // label has no handler of its own.
    for (Transform* t = from ? &from->transform() : nullptr; t; t = t->parent()) {
        for (const auto& c : t->gameObject().components()) {
            if (c->isActiveAndEnabled() && dynamic_cast<I*>(c.get())) return c.get();
        }
    }
    return nullptr;
}

template <typename I, typename F>
void send(const Ref<Component>& target, const char* what, F&& fn) {
    // Resolved at the time of the call: a target destroyed or disabled since the press is skipped
    // silently.
    Component* c = target.get();
    if (!c || !c->isActiveAndEnabled()) return;
    World::guard(*c, what, [&] { fn(dynamic_cast<I&>(*c)); });
}

GameObject* objectOf(Graphic* g) { return g ? &g->gameObject() : nullptr; }

}  // namespace

Graphic* UiSystem::graphicAt(Vector2 p) const { return raycast(world_, p); }
GameObject* UiSystem::objectAt(Vector2 p) const { return objectOf(graphicAt(p)); }

PointerEvent UiSystem::eventFor(int id, const PointerState& s, Vector2 pos, Vector2 delta, GameObject* hit) const {
    PointerEvent e;
    e.pointerId = id;
    e.position = pos;
    e.pressPosition = s.pressPosition;
    e.delta = delta;
    e.hit = hit;
    return e;
}

bool UiSystem::pressOpenList(int id, Vector2 pos) {
    // Drops a row press left by an earlier down without an up, so that it cannot select anything
    // later.
    optionPresses_.erase(id);
    std::vector<Dropdown*> open;
    for (Dropdown* d : world_.findObjectsOfType<Dropdown>()) {
        if (d->isExpanded()) open.push_back(d);
    }
    for (Dropdown* d : open) {
        int option = d->optionAt(pos);
        if (option >= 0) {
            optionPresses_[id] = {Ref<Component>(d), option};
            return true;
        }
    }
    // A press anywhere else closes the open lists, except on the control that owns one (its own
    // click toggles it).
    GameObject* hit = objectAt(pos);
    for (Dropdown* d : open) {
        if (!hit || !hit->transform().isChildOf(d->transform())) d->hide();
    }
    // False lets the press go on to what lies under it, so one press can both close a list and
    // start a click elsewhere.
    return false;
}

// Returns true whenever the press began on a list row, even if nothing gets selected, and
// pointerUp then does no more.
bool UiSystem::releaseOpenList(int id, Vector2 pos) {
    auto it = optionPresses_.find(id);
    if (it == optionPresses_.end()) return false;
    OptionPress press = it->second;
    optionPresses_.erase(it);
    // The cast holds because pressOpenList, which fills optionPresses_, stores only dropdowns
    // there.
    auto* d = static_cast<Dropdown*>(press.dropdown.get());
    // Pressing row 2 and letting go over row 3 selects nothing.
    if (d && d->optionAt(pos) == press.option) d->select(press.option);
    return true;
}

void UiSystem::pointerDown(int id, Vector2 pos) {
    // Pointer players never see the keyboard focus.
    if (auto* nav = world_.findService<Navigation>()) nav->pointerUsed();
    // A second down without an up: let go of the first press without a click.
    if (auto it = pointers_.find(id); it != pointers_.end()) release(id, it->second.lastPosition, false);
    // A press taken by a list makes no entry in pointers_, so its moves deliver nothing and
    // isPointerDown stays false.
    if (pressOpenList(id, pos)) return;

    PointerState s;
    s.pressPosition = s.lastPosition = pos;
    GameObject* hit = objectAt(pos);
    s.down = findHandler<PointerDownHandler>(hit);
    s.up = findHandler<PointerUpHandler>(hit);
    s.click = findHandler<PointerClickHandler>(hit);
    s.drag = findHandler<DragHandler>(hit);
    const PointerEvent e = eventFor(id, s, pos, Vector2(0.f), hit);
    // Stored before the handler runs, so a handler that asks for or releases this pointer finds
    // it.
    pointers_[id] = s;
    send<PointerDownHandler>(s.down, "onPointerDown", [&](PointerDownHandler& h) { h.onPointerDown(e); });
}

void UiSystem::pointerMove(int id, Vector2 pos) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;  // hovering: nothing to deliver
    PointerState& s = it->second;
    const Vector2 delta = pos - s.lastPosition;
    s.lastPosition = pos;
    // Measured from the press, not from the last move. With a threshold of 10, a press at (100,
    // 100) moved to (106, 100) is no drag yet; going on to (106, 108) makes the length 10 and
    // starts it, with a delta of (0, 8).
    if (!s.dragging && s.drag && glm::length(pos - s.pressPosition) >= dragThreshold_) {
        s.dragging = true;
        const PointerEvent e = eventFor(id, s, pos, delta, objectAt(pos));
        Component* down = s.down.get() ? s.down.get() : s.click.get();
        // When press and drag belong to the same object the click stays possible, and a drag that
        // ends over it is followed by onPointerClick.
        if (down && &down->gameObject() != &s.drag->gameObject()) {
            // The drag takes over from the press (a list scrolled from one of its buttons).
            s.clickEligible = false;
            // Emptying s.up keeps release from sending onPointerUp a second time.
            Ref<Component> up = std::exchange(s.up, Ref<Component>());
            send<PointerUpHandler>(up, "onPointerUp", [&](PointerUpHandler& h) { h.onPointerUp(e); });
        }
        Ref<Component> drag = s.drag;
        send<DragHandler>(drag, "onBeginDrag", [&](DragHandler& h) { h.onBeginDrag(e); });
    }
    // Handlers may have pressed or released pointers: look the state up again.
    it = pointers_.find(id);
    // The move that starts a drag also gets here, so onBeginDrag is followed at once by an onDrag
    // with the same delta.
    if (it == pointers_.end() || !it->second.dragging) return;
    const PointerEvent e = eventFor(id, it->second, pos, delta, objectAt(pos));
    Ref<Component> drag = it->second.drag;
    send<DragHandler>(drag, "onDrag", [&](DragHandler& h) { h.onDrag(e); });
}

void UiSystem::pointerUp(int id, Vector2 pos) {
    if (releaseOpenList(id, pos)) return;
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    // Delivers the last stretch as a move, which may itself start a drag. The release event then
    // carries a zero delta.
    if (pos != it->second.lastPosition) pointerMove(id, pos);
    release(id, pos, true);
}

void UiSystem::release(int id, Vector2 pos, bool allowClick) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    // Works on a copy with the entry already erased, so a handler that lifts the same pointer
    // again finds nothing to release.
    const PointerState s = it->second;
    pointers_.erase(it);
    GameObject* hit = objectAt(pos);
    const PointerEvent e = eventFor(id, s, pos, pos - s.lastPosition, hit);
    send<PointerUpHandler>(s.up, "onPointerUp", [&](PointerUpHandler& h) { h.onPointerUp(e); });
    if (allowClick && s.clickEligible && s.click) {
        // Looked up again: the up handler may have changed what is there.
        Component* now = findHandler<PointerClickHandler>(objectAt(pos));
        if (now == s.click.get())
            send<PointerClickHandler>(s.click, "onPointerClick", [&](PointerClickHandler& h) { h.onPointerClick(e); });
    }
    // Not tied to allowClick, so a drag cut short by a second down still gets its onEndDrag.
    if (s.dragging) send<DragHandler>(s.drag, "onEndDrag", [&](DragHandler& h) { h.onEndDrag(e); });
}

bool UiSystem::aim(GameObject& target, Vector2& centre, std::string* why) const {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    auto* rt = target.GetComponent<RectTransform>();
    if (!rt) return fail("'" + target.path() + "' has no RectTransform");
    if (target.isDestroyed() || !target.activeInHierarchy()) return fail("'" + target.path() + "' is inactive");
    if (!shownCanvasOf(target)) return fail("'" + target.path() + "' is not under an enabled Canvas");
    centre = rt->screenCenter();
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // Written as a negated range test so that a NaN coordinate fails too. On a screen 1920 wide, x
    // = 1919.5 is inside and x = 1920 is outside.
    if (!(centre.x >= 0.f && centre.y >= 0.f && centre.x < w && centre.y < h))
        return fail(fmt::format("the centre of '{}' ({:.1f}, {:.1f}) is outside the {}x{} screen", target.path(),
                                centre.x, centre.y, Screen::width(), Screen::height()));
    return true;
}

namespace {
void noteMiss(GameObject& target, GameObject* hit, const char* what) {
    // A hit on a child counts as the target, as with the label of a button.
    if (hit && (hit == &target || hit->transform().isChildOf(target.transform()))) return;
    if (hit) log::info("UI {} aimed at '{}' landed on '{}'", what, target.path(), hit->path());
    else log::info("UI {} aimed at '{}' hit nothing", what, target.path());
}
}  // namespace

bool UiSystem::click(GameObject& target, std::string* why) {
    Vector2 c;
    if (!aim(target, c, why)) return false;
    noteMiss(target, objectAt(c), "click");
    // Both halves use the point computed before the press, even if the down handler moves the
    // target.
    pointerDown(kScriptedPointer, c);
    pointerUp(kScriptedPointer, c);
    return true;
}

bool UiSystem::pointer(GameObject& target, bool down, std::string* why) {
    Vector2 c;
    if (!aim(target, c, why)) {
        if (!down) {
            // The release goes through pointerUp, so it can still end in a click where the pointer
            // last was. The result stays false because the target was not reached.
            if (auto it = pointers_.find(kScriptedPointer); it != pointers_.end())
                pointerUp(kScriptedPointer, it->second.lastPosition);
        }
        return false;
    }
    noteMiss(target, objectAt(c), down ? "press" : "release");
    if (down) pointerDown(kScriptedPointer, c);
    else pointerUp(kScriptedPointer, c);
    return true;
}

}  // namespace zel::ui

#include "platform/ui/navigation.h"

#include "platform/app/report.h"
#include "platform/input/input.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_order.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/selectable.h"

#include <cmath>

namespace zel::ui {

namespace {

const Vector2 kNavDirections[4] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}};
// The input model's buttons: the arrows, a controller's d-pad and left stick.
const char* const kNavDirectionButtons[4] = {"NavUp", "NavDown", "NavLeft", "NavRight"};

bool navInSubtree(const GameObject& go, const GameObject& root) {
    return &go == &root || go.transform().isChildOf(root.transform());
}

Vector2 navCentreOf(const Selectable& s) {
    auto* rt = s.gameObject().GetComponent<RectTransform>();
    return rt ? rt->screenCenter() : Vector2(0.f);
}

}  // namespace

// A disabled control reads as no focus although focus_ still refers to it, so it counts again if
// it is enabled before the focus moves.
Selectable* Navigation::focused() const {
    auto* s = dynamic_cast<Selectable*>(focus_.get());
    return s && s->isActiveAndEnabled() ? s : nullptr;
}

// Builds the whole draw list on each call, and candidates() calls this for every control, so the
// cost grows with controls times graphics. The control's own clip is not tested, which is why one
// scrolled out of view still qualifies.
bool Navigation::reachable(const Selectable& s) const {
    if (s.navigation != NavigationMode::Automatic || !s.isInteractable()) return false;
    auto* rt = s.gameObject().GetComponent<RectTransform>();
    if (!rt || !shownCanvasOf(s.gameObject())) return false;
    const Vector2 c = rt->screenCenter();
    const std::vector<DrawItem> items = drawList(world_);
    // The control's own first graphic (on it or below it) must be shown and catch pointers.
    size_t own = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        if (navInSubtree(items[i].graphic->gameObject(), s.gameObject())) {
            own = i;
            break;
        }
    }
    if (own == items.size() || !items[own].blocksRaycasts || items[own].alpha <= 0.01f) return false;
    // Nothing drawn over its centre may catch the pointer there.
    for (size_t i = own + 1; i < items.size(); ++i) {
        const DrawItem& it = items[i];
        // Its own label or icon must not count as covering it.
        if (navInSubtree(it.graphic->gameObject(), s.gameObject())) continue;
        if (!it.graphic->raycastTarget || !it.blocksRaycasts || !it.screenRect.contains(c)) continue;
        if (it.clipped && !it.clip.contains(c)) continue;
        return false;
    }
    return true;
}

std::vector<Selectable*> Navigation::candidates() const {
    std::vector<Selectable*> out;
    for (Selectable* s : world_.findObjectsOfType<Selectable>()) {
        if (reachable(*s)) out.push_back(s);
    }
    return out;
}

Selectable* Navigation::firstCandidate() const {
    Selectable* best = nullptr;
    Vector2 bestAt(0.f);
    for (Selectable* s : candidates()) {
        const Vector2 at = navCentreOf(*s);
        bool better = !best;
        if (best) {
            // Priority decides first, then height, then the left side. Centres within 1 pixel
            // vertically count as one row, so (100, 400) beats (300, 400.5).
            if (s->focusPriority != best->focusPriority) better = s->focusPriority > best->focusPriority;
            else if (std::fabs(at.y - bestAt.y) > 1.f) better = at.y > bestAt.y;
            else better = at.x < bestAt.x;
        }
        if (better) {
            best = s;
            bestAt = at;
        }
    }
    return best;
}

// The old control is told while it is still the focused one; focusing the same control again does
// not notify it, so its open list stays open. autoPlaced_ is left to the callers.
void Navigation::focusOn(Selectable* s) {
    Selectable* before = focused();
    if (before && before != s) before->onFocusLost();
    focus_ = s ? Ref<Component>(s) : Ref<Component>();
    shown_ = s != nullptr;
    if (!s) return;
    // Bring it into its scroll view.
    for (Transform* t = s->transform().parent(); t; t = t->parent()) {
        if (auto* view = t->gameObject().GetComponent<ScrollRect>()) {
            if (auto* rt = s->gameObject().GetComponent<RectTransform>()) view->scrollIntoView(*rt);
        }
    }
}

void Navigation::setFocus(Selectable* s) {
    focusOn(s);
    autoPlaced_ = false;
}

void Navigation::pointerUsed() {
    if (Selectable* f = focused()) f->onFocusLost();
    focus_ = Ref<Component>();
    shown_ = false;
    autoPlaced_ = false;
}

// Returns true even when no control was found; move() and submit() then report whether a focus
// exists.
bool Navigation::ensureFocus() {
    Selectable* f = focused();
    if (f && reachable(*f)) {
        shown_ = true;
        return false;  // already there: the key may act
    }
    focusOn(firstCandidate());
    return true;  // the key only brought the focus in
}

bool Navigation::keyMayAct() {
    for (Selectable* s : candidates()) {
        if (!s->capturesKeys()) continue;
        if (focused() != s) focusOn(s);
        shown_ = true;
        autoPlaced_ = false;
        return true;
    }
    const bool showing = outlineShown();
    return !ensureFocus() && showing;
}

bool Navigation::move(Vector2 dir) {
    if (!keyMayAct()) return focused() != nullptr;
    Selectable* from = focused();
    if (!from) return false;
    autoPlaced_ = false;
    if (from->onMove(dir)) return true;
    const Vector2 c = navCentreOf(*from);
    Selectable* best = nullptr;
    float bestScore = 0;
    for (Selectable* s : candidates()) {
        if (s == from) continue;
        const Vector2 v = navCentreOf(*s) - c;
        const float along = glm::dot(v, dir);
        if (along <= 0.5f) continue;
        // Nearer and straighter wins: the projection over the squared distance.
        const float score = along / glm::dot(v, v);
        if (score > bestScore) {
            bestScore = score;
            best = s;
        }
    }
    if (!best) return false;
    focusOn(best);
    return true;
}

bool Navigation::submit() {
    if (!keyMayAct()) return focused() != nullptr;
    Selectable* f = focused();
    return f && f->onSubmit();
}

// The focus stays where it is, and the result is true even if the control had nothing open.
bool Navigation::cancel() {
    Selectable* f = focused();
    if (!f || !outlineShown()) return false;
    f->onFocusLost();  // closes what the control holds open
    return true;
}

void Navigation::onFrameStart() {
    InputSystem& in = world_.service<InputSystem>();
    // The outline follows the player into the next panel by itself, and, until the player moves
    // it, on to the panel's first control once that panel has finished opening.
    if (shown_) {
        Selectable* f = focused();
        if (!f || !reachable(*f) || autoPlaced_) {
            Selectable* first = firstCandidate();
            if (first != f) focusOn(first);
            autoPlaced_ = true;
        }
    }
    const float dt = world_.time().unscaledDeltaTime;
    int pressed = -1, held = -1;
    for (int d = 0; d < 4; ++d) {
        if (in.buttonDown(kNavDirectionButtons[d])) pressed = d;
        if (in.button(kNavDirectionButtons[d])) held = d;
    }
    if (pressed >= 0) {
        heldDirection_ = pressed;
        heldFor_ = 0;
        nextRepeat_ = kRepeatDelay;
        move(kNavDirections[pressed]);
    } else if (held >= 0 && held == heldDirection_) {
        heldFor_ += dt;
        if (heldFor_ >= nextRepeat_) {
            nextRepeat_ += kRepeatInterval;
            move(kNavDirections[held]);
        }
    } else {
        heldDirection_ = -1;
    }
    if (in.keyDown("tab")) {
        // Reading order: the next control to the right, or the first of the next row.
        if (!move(kNavDirections[3])) move(kNavDirections[1]);
    }
    if (in.buttonDown("Submit")) submit();
    if (in.buttonDown("Cancel")) cancel();
}

}  // namespace zel::ui

namespace zel::ui {

// Which control has the keyboard / controller focus, for scenarios played with keys.
ZEL_REPORT_SECTION("ui") {
    const Navigation* nav = world.findService<Navigation>();
    // No service means no section at all; a service with a hidden outline reports a null focus.
    if (!nav) return std::nullopt;
    const Selectable* f = nav->outlineShown() ? nav->focused() : nullptr;
    return nlohmann::json{{"focus", f ? nlohmann::json(f->gameObject().name()) : nlohmann::json()}};
}

}  // namespace zel::ui

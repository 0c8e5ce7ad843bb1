#pragma once
// The world's UI service: pointer input in, pointer events out. Reach it with
// world.service<ui::UiSystem>().
//
// Each pointer (finger id, -1 for scripted clicks) is tracked from down to up:
//   down  hit-test at the position (draw_order.h); the first PointerDownHandler up the
//         hierarchy from the hit object gets onPointerDown. The up, click and drag handlers
//         found from the same hit are remembered.
//   move  once the pointer has moved dragThreshold() pixels from where it went down, the drag
//         handler gets onBeginDrag, then onDrag on every move. If that drag handler is on
//         another object than the down handler, the press is cancelled: the down handler's
//         object gets its onPointerUp now, and no click follows.
//   up    the remembered up handler gets onPointerUp (wherever the pointer is); then, if the
//         click handler found from the object under the pointer now is the remembered one, it
//         gets onPointerClick; then a drag in progress gets onEndDrag.
// Handlers receive events only while active and enabled; a handler that throws is logged.
#include "platform/core/world.h"
#include "platform/math/math.h"
#include "platform/ui/pointer_events.h"

#include <functional>
#include <map>
#include <string>

namespace zel::ui {

class Button;
class Graphic;

class UiSystem : public WorldService {
public:
    static constexpr int kScriptedPointer = -1;

    explicit UiSystem(World& world) : world_(world) {}

    // Positions in screen pixels, origin bottom-left, y up.
    void pointerDown(int pointerId, Vector2 pos);
    void pointerMove(int pointerId, Vector2 pos);
    void pointerUp(int pointerId, Vector2 pos);
    bool isPointerDown(int pointerId) const { return pointers_.count(pointerId) != 0; }

    // Press and release at the centre of `target`'s screen rectangle. Returns false with a
    // reason when the object has no RectTransform, is inactive, is not under an enabled Canvas,
    // or the point is outside the screen. Whatever is hit there gets the events (a blocker
    // above the target swallows them; that is logged, and still returns true).
    bool click(GameObject& target, std::string* why = nullptr);
    // One half of a click at the centre of `target`, with the scripted pointer. A release that
    // cannot be aimed at the target still lets go of a held scripted pointer, where it was.
    bool pointer(GameObject& target, bool down, std::string* why = nullptr);

    // The object of the frontmost graphic that catches the pointer there, or nullptr.
    GameObject* objectAt(Vector2 screenPos) const;
    Graphic* graphicAt(Vector2 screenPos) const;

    // Told of every button press that calls its handlers, before they run (a run recording
    // keeps them); none by default.
    std::function<void(Button&)> buttonPressed;

    float dragThreshold() const { return dragThreshold_; }
    void setDragThreshold(float pixels) { dragThreshold_ = pixels; }

private:
    struct PointerState {
        Vector2 pressPosition{0.f};
        Vector2 lastPosition{0.f};
        Ref<Component> down, up, click, drag;
        bool dragging = false;
        bool clickEligible = true;
    };
    PointerEvent eventFor(int id, const PointerState& s, Vector2 pos, Vector2 delta, GameObject* hit) const;
    void release(int id, Vector2 pos, bool allowClick);
    bool aim(GameObject& target, Vector2& centre, std::string* why) const;

    // Open dropdown lists lie over everything: a press on one of their rows goes to the list.
    bool pressOpenList(int id, Vector2 pos);
    bool releaseOpenList(int id, Vector2 pos);

    World& world_;
    std::map<int, PointerState> pointers_;
    struct OptionPress {
        Ref<Component> dropdown;
        int option;
    };
    std::map<int, OptionPress> optionPresses_;
    float dragThreshold_ = 10.f;
};

}  // namespace zel::ui

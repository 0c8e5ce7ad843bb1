#pragma once
// Pointer events and the interfaces that components implement to receive them. The UI system
// delivers each event to the first active, enabled component that implements the interface,
// searching from the object under the pointer up through its ancestors: a button whose label
// is hit still gets the click. Positions are screen pixels, origin bottom-left, y up.
#include "platform/math/math.h"

namespace zel {
class GameObject;
}

namespace zel::ui {

struct PointerEvent {
    int pointerId = 0;          // finger index; -1 for scripted clicks
    Vector2 position{0.f};      // where the pointer is now
    Vector2 pressPosition{0.f}; // where it went down
    Vector2 delta{0.f};         // movement since the previous event of this pointer
    GameObject* hit = nullptr;  // the object under the pointer now (nullptr: none)
};

class PointerDownHandler {
public:
    virtual ~PointerDownHandler() = default;
    virtual void onPointerDown(const PointerEvent& e) = 0;
};

// Sent to the component that got the down, wherever the pointer is released.
class PointerUpHandler {
public:
    virtual ~PointerUpHandler() = default;
    virtual void onPointerUp(const PointerEvent& e) = 0;
};

// Sent when the pointer is released over the same handler that was under it when it went down,
// and no drag of another component took over in between.
class PointerClickHandler {
public:
    virtual ~PointerClickHandler() = default;
    virtual void onPointerClick(const PointerEvent& e) = 0;
};

// A drag begins once the pointer has moved past the UI system's drag threshold while down.
class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void onBeginDrag(const PointerEvent&) {}
    virtual void onDrag(const PointerEvent& e) = 0;
    virtual void onEndDrag(const PointerEvent&) {}
};

}  // namespace zel::ui

#pragma once
// A scroll view: dragging anywhere over it (or over a child that does not take the drag itself)
// moves its `content` rectangle within the `viewport` rectangle (this object's own rectangle
// when no viewport is set), along the enabled axes, never past the content's edges. Content no
// larger than the viewport on an axis does not move on that axis. Put a RectMask on the
// viewport so that items scrolled out of it are neither drawn nor hit.
//
// Normalized positions run 0..1: horizontal 0 shows the content's left edge, 1 its right edge;
// vertical 0 shows its bottom edge, 1 its top edge. Moving calls onValueChanged (bindings get
// no argument; listeners get both positions).
//
// Scrollbars linked to the view move it when they move, and follow it (value and handle size)
// when it moves by dragging or from code.
//
// Scene fields: content and viewport (references to objects with a RectTransform), horizontal,
// vertical, horizontalScrollbar, verticalScrollbar, onValueChanged.
#include "platform/core/component.h"
#include "platform/reflect/registry.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/ui_event.h"

namespace zel::ui {

class ScrollRect : public Component, public DragHandler {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    UiEvent<Vector2> onValueChanged;
    Ref<Scrollbar> horizontalScrollbar;
    Ref<Scrollbar> verticalScrollbar;

    Vector2 normalizedPosition() const;
    void setNormalizedPosition(Vector2 p);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setHorizontalNormalizedPosition(float x);
    void setVerticalNormalizedPosition(float y);

    // Moves the content as little as needed for `item` (a rectangle inside it) to lie inside
    // the view, on the enabled axes.
    void scrollIntoView(const RectTransform& item);

    void onBeginDrag(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    void awake() override;
    void onDestroy() override;
    void lateUpdate() override { syncScrollbars(); }

private:
    void syncScrollbars();
    void linkScrollbars();
    void unlinkScrollbars();
    RectTransform* view() const;
    // Moves the content by `pixels` on the screen from where it started, within bounds, on the
    // axes given.
    void moveContent(Vector2 startAnchored, Rect startContent, Vector2 pixels, bool alongX, bool alongY);

    Vector2 dragStartAnchored_{0.f};
    Rect dragStartContent_;
    bool dragging_ = false;
    bool syncing_ = false;
    struct Link {
        Ref<Scrollbar> bar;
        int listener = 0;
    };
    Link links_[2];
};

}  // namespace zel::ui

#pragma once
// The one ordering of everything the UI shows, used both to draw and to hit-test, so the two
// cannot disagree.
//
// Order, back to front: root canvases by sortingOrder, ties in creation order; within a
// canvas, its hierarchy in pre-order (a parent before its children, later siblings over earlier
// ones). Shown: graphics that are enabled, have a RectTransform, sit on active objects under
// an enabled root canvas with no disabled Canvas in between. Hit-testing takes the frontmost
// shown graphic that has raycastTarget set, whose enabled CanvasGroups all block raycasts, and
// whose screen rectangle (clipped by the RectMasks above it) holds the point; anything that
// passes blocks what lies beneath it, transparent or not.
#include "platform/core/world.h"
#include "platform/math/math.h"
#include "platform/ui/rect.h"

#include <vector>

namespace zel::ui {

class Canvas;
class Graphic;

struct DrawItem {
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;   // the root canvas it is drawn under
    Rect screenRect;            // pixels, origin bottom-left, y up
    float alpha = 1.f;          // the CanvasGroups' combined alpha (the colour's own alpha not included)
    bool blocksRaycasts = true; // the CanvasGroups' combined flag (raycastTarget not included)
    bool clipped = false;       // under a RectMask: only the part inside `clip` is shown and hit
    Rect clip;                  // pixels; the intersection of the masks above
};

// Root canvases in drawing order.
std::vector<Canvas*> canvasOrder(World& world);
// Everything shown, back to front.
std::vector<DrawItem> drawList(World& world);
std::vector<Graphic*> drawOrder(World& world);
// The frontmost graphic that catches the pointer at `screenPos`, or nullptr.
Graphic* raycast(World& world, Vector2 screenPos);

}  // namespace zel::ui

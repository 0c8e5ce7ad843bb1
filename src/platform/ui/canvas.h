#pragma once
// The canvas: the root of a tree of UI rectangles drawn over the screen (screen-space overlay).
// Its scale factor maps reference units to screen pixels: layouts are authored at
// `referenceResolution` and scale with the screen, matching its width (matchWidthOrHeight = 0),
// its height (1), or a blend in between, taken in log space so that 0.5 splits a change of
// aspect evenly between the two axes.
//
// Canvases are drawn, and hit-tested, in `sortingOrder`, ties in creation order. A Canvas below
// another one is part of the outer canvas's tree (its own sorting order and scale are not used),
// but disabling any Canvas hides everything beneath it.
//
// In "ScreenSpaceCamera" mode with a `worldCamera` the canvas covers that camera's viewport
// instead of the whole screen (a banner below the viewport is then left free); without a camera,
// or with the camera disabled, it covers the screen as an overlay does.
//
// Scene fields: referenceResolution [w, h], matchWidthOrHeight, sortingOrder, renderMode
// ("ScreenSpaceOverlay" | "ScreenSpaceCamera"), worldCamera.
#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/render/camera.h"
#include "platform/ui/enum_field.h"
#include "platform/ui/rect.h"

namespace zel::ui {

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera };
template <>
struct EnumNames<RenderMode> {
    static constexpr std::array<const char*, 2> names{"ScreenSpaceOverlay", "ScreenSpaceCamera"};
};

class Canvas final : public Component {
public:
    Vector2 referenceResolution{800.f, 600.f};
    float matchWidthOrHeight = 0.f;  // clamped to 0..1 when used
    int sortingOrder = 0;
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera;

    // The part of the screen the canvas covers, in pixels (see above).
    Rect screenArea() const;
    // Screen pixels per canvas unit for that area. 1 when the reference resolution is not a
    // positive size.
    float scaleFactor() const;
    // The area in canvas units (origin at its bottom-left corner).
    Rect rootRect() const;
};

// The Canvas whose tree `go` belongs to for layout: the topmost Canvas on the path from `go` up
// to its root, enabled or not; nullptr when there is none.
Canvas* layoutCanvasOf(const GameObject& go);
// The root Canvas under which `go` is shown: as above, but nullptr when any Canvas on the path
// is disabled. Says nothing about the objects' active flags.
Canvas* shownCanvasOf(const GameObject& go);

}  // namespace zel::ui

namespace zel {
template <>
struct FieldTraits<ui::RenderMode> : ui::NamedEnumTraits<ui::RenderMode> {};
}  // namespace zel

#pragma once
// An axis-aligned rectangle: position of its minimum corner plus a size. Screen rectangles use
// pixels with the origin at the bottom-left of the screen and y pointing up.
#include "platform/math/math.h"
#include "platform/reflect/field_traits.h"

namespace zel::ui {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    static Rect fromMinMax(Vector2 min, Vector2 max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }

    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 size() const { return {width, height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Edges count as inside; an empty or negative-sized rectangle contains nothing.
    bool contains(Vector2 p) const {
        return width > 0 && height > 0 && p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    // The overlap of two rectangles (empty, at a zero size, when they do not overlap).
    Rect intersect(const Rect& o) const {
        const Vector2 lo = glm::max(min(), o.min()), hi = glm::max(lo, glm::min(max(), o.max()));
        return fromMinMax(lo, hi);
    }
    bool operator==(const Rect&) const = default;
};

}  // namespace zel::ui

namespace zel {
// Scene files write a rectangle as [x, y, width, height].
template <>
struct FieldTraits<ui::Rect> {
    static const char* name() { return "rect"; }
    static void read(ui::Rect& v, const nlohmann::json& j, ReadContext&) {
        detail::readFloats<4>(&v.x, j, "[x, y, width, height]");
    }
    static nlohmann::json write(const ui::Rect& v, WriteContext&) { return {v.x, v.y, v.width, v.height}; }
    static void remap(ui::Rect&, const RemapFn&) {}
};
}  // namespace zel

#pragma once
// Small hand-made UI trees for the UI tests: a canvas, rectangles placed in parent units, and a
// screen size restored after each test.
#include "platform/core/screen.h"
#include "platform/core/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"

#include <gtest/gtest.h>

#include <string>

namespace zel::ui::test {

// Where a rectangle goes in its parent: anchors, pivot, anchored position, size, scale.
struct Place {
    Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f};
    Vector2 pos{0.f}, size{100.f, 100.f};
    float scale = 1.f;
};

// A rectangle at [x, y, w, h] in parent units measured from the parent's bottom-left corner.
inline Place at(float x, float y, float w, float h) {
    return {Vector2(0.f), Vector2(0.f), Vector2(0.f), Vector2(x, y), Vector2(w, h)};
}
// Stretched over the whole parent.
inline Place fill() { return {Vector2(0.f), Vector2(1.f), Vector2(0.5f), Vector2(0.f), Vector2(0.f)}; }

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedW_ = Screen::width();
        savedH_ = Screen::height();
        Screen::setSize(800, 600);
    }
    void TearDown() override { Screen::setSize(savedW_, savedH_); }

    GameObject& canvas(const std::string& name = "Canvas", int sortingOrder = 0) {
        GameObject& go = world.createObject(name);
        auto& c = go.AddComponent<Canvas>();
        c.sortingOrder = sortingOrder;
        go.AddComponent<RectTransform>();
        return go;
    }

    GameObject& rect(GameObject& parent, const std::string& name, const Place& p) {
        GameObject& go = world.createObject(name, &parent.transform());
        auto& rt = go.AddComponent<RectTransform>();
        rt.setAnchors(p.anchorMin, p.anchorMax);
        rt.setPivot(p.pivot);
        rt.setAnchoredPosition(p.pos);
        rt.setSizeDelta(p.size);
        rt.setLocalScale(Vector2(p.scale));
        return go;
    }

    Image& image(GameObject& parent, const std::string& name, const Place& p) {
        return rect(parent, name, p).AddComponent<Image>();
    }

    World world;

private:
    int savedW_ = 0, savedH_ = 0;
};

inline void expectRect(const Rect& got, const Rect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.width, want.width, 1e-3f) << what;
    EXPECT_NEAR(got.height, want.height, 1e-3f) << what;
}

}  // namespace zel::ui::test

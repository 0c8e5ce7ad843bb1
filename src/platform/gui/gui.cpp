/*
 * Records draw calls into a command list and answers button clicks from completed pointer presses.
 * At the start of a frame onFrameStart() turns touches into presses, picks out the finished ones
 * and resets the list, tint and rotation. Drawing calls then append to building_, and finishPass()
 * hands the result over as shown_. Touches come from InputSystem, so its frame step has to run
 * first for a release to count in the same frame.
 */
#include "platform/gui/gui.h"

#include "platform/core/screen.h"
#include "platform/input/input.h"

#include <algorithm>

namespace zel {

GuiSystem::GuiSystem(World& world) : world_(world) {
    skin.label.fontSize = 14;
    skin.box.fontSize = 14;
    skin.button.fontSize = 14;
}

void GuiSystem::add(GuiCommand c, const GuiStyle* style, const GuiStyle& fallback) {
    const GuiStyle& s = style ? *style : fallback;
    c.fontSize = s.fontSize > 0 ? s.fontSize : fallback.fontSize;
    c.centred = s.centred;
    // Tints multiply per channel: a GUI alpha of 0.5 and a text alpha of 0.5 give 0.25.
    c.color = Color{color.r * s.textColor.r, color.g * s.textColor.g, color.b * s.textColor.b, color.a * s.textColor.a};
    c.rotation = matrix_.rotation;
    c.pivot = matrix_.pivot;
    building_.push_back(std::move(c));
}

void GuiSystem::Label(const GuiRect& r, const std::string& text, const GuiStyle* style) {
    add({GuiCommand::Kind::Label, r, text}, style, skin.label);
}

void GuiSystem::Box(const GuiRect& r, const std::string& text, const GuiStyle* style) {
    add({GuiCommand::Kind::Box, r, text}, style, skin.box);
}

bool GuiSystem::Button(const GuiRect& r, const std::string& text, const GuiStyle* style) {
    add({GuiCommand::Kind::Button, r, text}, style, skin.button);
    // A match does not use the press up, so overlapping buttons can each report it.
    for (const Press& p : releasedThisFrame_) {
        if (r.Contains(p.down) && r.Contains(p.up)) return true;
    }
    return false;
}

void GuiSystem::DrawTexture(const GuiRect& r, const std::string& texture) {
    GuiCommand c{GuiCommand::Kind::Texture, r, texture};
    c.color = color;
    c.rotation = matrix_.rotation;
    c.pivot = matrix_.pivot;
    building_.push_back(std::move(c));
}

void GuiSystem::RotateAroundPivot(float degrees, Vector2 pivot) {
    // Angles add up while the pivot is replaced: 30 then 15 degrees draw at 45 about the second
    // pivot.
    matrix_.rotation += degrees;
    matrix_.pivot = pivot;
}

void GuiSystem::pointerDown(int id, Vector2 guiPos) { presses_.push_back({id, guiPos, guiPos, false}); }

void GuiSystem::pointerUp(int id, Vector2 guiPos) {
    for (auto it = presses_.begin(); it != presses_.end(); ++it) {
        if (it->id != id) continue;
        it->up = guiPos;
        it->released = true;
        return;
    }
}

void GuiSystem::onFrameStart() {
    // Touches reach the GUI too (y flipped into GUI coordinates).
    const float h = static_cast<float>(Screen::height());
    auto& in = world_.service<InputSystem>();
    for (int i = 0; i < in.touchCount(); ++i) {
        const Touch& t = in.getTouch(i);
        // With a screen height of 1000, a touch at y 900 lands 100 below the top.
        Vector2 p(t.position.x, h - t.position.y);
        if (t.phase == TouchPhase::Began) pointerDown(t.fingerId, p);
        else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) pointerUp(t.fingerId, p);
    }
    releasedThisFrame_.clear();
    for (const Press& p : presses_) {
        if (p.released) releasedThisFrame_.push_back(p);
    }
    // Unfinished presses stay for later frames; finished ones go, so a click lasts a single frame.
    presses_.erase(std::remove_if(presses_.begin(), presses_.end(), [](const Press& p) { return p.released; }),
                   presses_.end());
    building_.clear();
    matrix_ = {};
    color = {1, 1, 1, 1};
}

void GuiSystem::finishPass() {
    // The two lists trade places, so each keeps its room from frame to frame.
    std::swap(shown_, building_);
    building_.clear();
}

}  // namespace zel

#pragma once
// The immediate-mode GUI pass: components call these from onGUI() each frame. Coordinates are
// screen pixels from the top-left corner, y down. The calls are recorded as a command list that
// the renderer draws over the frame (headless runs keep the list, so tests and reports can read
// what was drawn); Button reports a click when a pointer went down and up inside its rectangle.
#include "platform/core/world.h"
#include "platform/math/math.h"

#include <string>
#include <vector>

namespace zel {

struct GuiRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool operator==(const GuiRect&) const = default;
};

struct GuiStyle {
    int fontSize = 0;  // 0: the skin's default
    Color textColor{1, 1, 1, 1};
    bool centred = false;  // a label's text in the middle of its rectangle (else from its top-left)
};

struct GuiSkin {
    GuiStyle label, box, button;
};

struct GuiCommand {
    enum class Kind { Label, Box, Button, Texture };
    Kind kind;
    GuiRect rect;
    std::string text;     // label text, or the texture's name
    int fontSize = 0;
    Color color{1, 1, 1, 1};
    float rotation = 0;   // degrees, clockwise on screen, about `pivot`
    Vector2 pivot{0.f};
    bool centred = false;  // labels only
};

class GuiSystem : public WorldService {
public:
    explicit GuiSystem(World& world);

    // Drawing calls, valid during the GUI pass.
    void Label(const GuiRect& r, const std::string& text, const GuiStyle* style = nullptr);
    void Box(const GuiRect& r, const std::string& text = "", const GuiStyle* style = nullptr);
    // True in the frame a press that began inside `r` is released inside it.
    bool Button(const GuiRect& r, const std::string& text, const GuiStyle* style = nullptr);
    void DrawTexture(const GuiRect& r, const std::string& texture);
    // Rotates everything drawn after it (until matrix() is restored) about a screen point.
    void RotateAroundPivot(float degrees, Vector2 pivot);
    struct Matrix {
        float rotation = 0;
        Vector2 pivot{0.f};
    };
    Matrix matrix() const { return matrix_; }
    void setMatrix(const Matrix& m) { matrix_ = m; }
    Color color{1, 1, 1, 1};
    GuiSkin skin;

    // The commands of the last finished GUI pass, for the renderer and tests.
    const std::vector<GuiCommand>& commands() const { return shown_; }
    // Ends this frame's pass: what was drawn becomes commands(). The frame loop calls it right
    // after the GUI callbacks, so the renderer draws the same frame's pass.
    void finishPass();

    // Pointer input, in GUI coordinates (the input layer converts from y-up screen pixels).
    void pointerDown(int id, Vector2 guiPos);
    void pointerUp(int id, Vector2 guiPos);

    void onFrameStart() override;

private:
    void add(GuiCommand c, const GuiStyle* style, const GuiStyle& fallback);
    World& world_;
    std::vector<GuiCommand> building_, shown_;
    Matrix matrix_;
    struct Press {
        int id;
        Vector2 down;
        Vector2 up;
        bool released;
    };
    std::vector<Press> presses_, releasedThisFrame_;
};

// Static access on the current world, for onGUI code: GUI::Label(...).
struct GUI {
    static GuiSystem& get() { return World::current().service<GuiSystem>(); }
    static void Label(const GuiRect& r, const std::string& t, const GuiStyle* s = nullptr) { get().Label(r, t, s); }
    static void Box(const GuiRect& r, const std::string& t = "", const GuiStyle* s = nullptr) { get().Box(r, t, s); }
    static bool Button(const GuiRect& r, const std::string& t, const GuiStyle* s = nullptr) { return get().Button(r, t, s); }
    static void DrawTexture(const GuiRect& r, const std::string& tex) { get().DrawTexture(r, tex); }
};

}  // namespace zel

#pragma once
// Draws a world's screen-space UI (canvases, in the UI model's draw order, the same order
// hit-testing uses) and then the GUI pass's commands over the default framebuffer, through
// Dear ImGui's draw lists. Text is DejaVu Sans. Needs a current GL context.
//
// The small sprites under assets/textures/ui share one texture with the font, so a panel of
// buttons, icons and labels costs a draw call or two; drawCalls() counts the GL draw calls of
// the last frame's UI and GUI pass.
#include "platform/core/world.h"

#include <string>
#include <vector>

namespace zel {

class GlRenderer;

class UiRenderer {
public:
    UiRenderer();
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    bool init(std::string& why);
    void shutdown();
    // Screen-space UI, then the GUI pass, over a `width` x `height` framebuffer.
    void draw(World& world, int width, int height, GlRenderer& gl);
    int drawCalls() const { return drawCalls_; }
    // The bytes of the shared font and sprite texture the driver holds.
    long atlasBytes() const { return atlasBytes_; }

    // The font file used: DejaVu Sans from the system, or a copy under assets/fonts.
    static std::string fontPath(bool bold = false);

    struct State;

private:
    void packSprites();

    State* s_ = nullptr;
    int drawCalls_ = 0;
    long atlasBytes_ = 0;
};

}  // namespace zel

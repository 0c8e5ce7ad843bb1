#pragma once
// The windowed presentation: the SDL window, the GL renderer, the UI and GUI drawing, and
// screenshots of exactly what the player sees. Registered as the app's presentation at start-up.
#include "platform/app/presentation.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/ui_draw.h"
#include "platform/window/sdl_window.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_TouchFingerEvent;

namespace zel {

class WindowPresentation : public Presentation {
public:
    WindowPresentation() = default;
    ~WindowPresentation() override;

    bool open(const Options& options, std::string& why) override;
    bool open(const WindowSettings& settings, std::string& why);
    void close();
    void pollInput(World& world) override;
    bool closeRequested() const override { return window_.closeRequested(); }
    void render(World& world) override;
    bool screenshot(const std::string& file, std::string& why) override;

    // The last drawn frame, RGBA, top row first, and its size.
    bool readFrame(std::vector<uint8_t>& rgba, int& width, int& height);
    const RenderStats& stats() const { return gl_.stats(); }
    int uiDrawCalls() const { return ui_.drawCalls(); }
    long uiAtlasBytes() const { return ui_.atlasBytes(); }
    SdlWindow& window() { return window_; }
    // The app's surface is off the screen (the world's lifecycle, as the last events left it).
    bool surfaceHidden() const { return surfaceHidden_; }
    GlRenderer& renderer() { return gl_; }

    // The busiest frame drawn so far: draw calls (3D, shadows and UI together) and triangles.
    struct Peak {
        long frames = 0;
        int drawCalls = 0, shadowDrawCalls = 0, uiDrawCalls = 0, triangles = 0;
        std::vector<float> frameMs;  // the time from one drawn frame to the next
    };
    const Peak& peak() const { return peak_; }

private:
    // Hands an event to the input device; until the SDL input device exists, a small
    // translation of its own (keys, mouse as the UI and GUI pointer).
    void forwardToInput(World& world, const SDL_Event& e);
    // Background, foreground and low-memory events go to the world's lifecycle service.
    void followLifecycle(World& world, const SDL_Event& e);
    // A finger on a touch screen as one of the UI's pointers (from kFirstTouchPointer on).
    void fingerToUi(World& world, const SDL_TouchFingerEvent& finger);
    static constexpr int kFirstTouchPointer = 1;
    static constexpr size_t kMaxFrameTimes = 1 << 20;  // about five hours at 60 frames a second
    std::map<long long, int> touchPointers_;  // SDL's finger id -> the UI's pointer
    std::chrono::steady_clock::time_point lastFrame_{};

    SdlWindow window_;
    GlRenderer gl_;
    UiRenderer ui_;
    bool ready_ = false;
    bool frameDrawn_ = false;  // drawn and not yet shown: the back buffer holds it
    bool surfaceHidden_ = false;  // in the background without a surface, or minimised
    int textureCache_ = 0;        // the renderer's textures, as a cache the low-memory warning drops
    Peak peak_;
};

// Writes RGBA pixels (top row first) as a PNG, replacing the file atomically.
bool writePng(const std::string& file, const std::vector<uint8_t>& rgba, int width, int height, std::string& why);

}  // namespace zel

#pragma once
// The game's window: SDL2 with an OpenGL 3.3 core context (the renderer keeps to the OpenGL ES
// 3.0 subset), resizable, high-DPI aware, vsync when the driver allows it. F11 or Alt+Enter
// toggles full screen. Without a display (no X or Wayland server and no SDL_VIDEODRIVER set)
// it opens through SDL's offscreen driver, which still renders.
#include <string>

union SDL_Event;
struct SDL_Window;

namespace zel {

struct WindowSettings {
    std::string title = "Zelvaro";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
};

class SdlWindow {
public:
    SdlWindow() = default;
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Opens the window and makes its context current; false with a reason when it cannot.
    bool open(const WindowSettings& s, std::string& why);
    void close();
    bool isOpen() const { return window_ != nullptr; }

    // Handles the window's own events (close, resize, full-screen keys); true when it used the
    // event up (the full-screen keys).
    bool handle(const SDL_Event& e);
    bool closeRequested() const { return closeRequested_; }
    void requestClose() { closeRequested_ = true; }

    void setFullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    // Pixels of the GL framebuffer (larger than the window's size on high-DPI screens).
    void drawableSize(int& w, int& h) const;
    void makeCurrent();
    void swap();
    const std::string& videoDriver() const { return driver_; }
    SDL_Window* handle() const { return window_; }

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool closeRequested_ = false;
    bool fullscreen_ = false;
    bool ownsVideo_ = false;
    std::string driver_;
};

}  // namespace zel

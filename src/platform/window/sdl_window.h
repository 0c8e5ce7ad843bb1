#pragma once
// The game's window: SDL2 with an OpenGL 3.3 core context (the renderer keeps to the OpenGL ES
// 3.0 subset), resizable, high-DPI aware, vsync when the driver allows it. F11 or Alt+Enter
// toggles full screen. Without a display (no X or Wayland server and no SDL_VIDEODRIVER set)
// it opens through SDL's offscreen driver, which still renders.
#include <filesystem>
#include <string>

union SDL_Event;
struct SDL_Window;

namespace zel {

// Which OpenGL the context speaks. Auto asks for desktop 3.3 core first and takes ES 3.0 when
// that is all the system offers (phones, some embedded drivers).
enum class GlContextKind { Auto, Desktop, Es };
const char* glContextKindName(GlContextKind k);  // "auto", "desktop", "es"

struct WindowSettings {
    std::string title = "Zelvaro";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    GlContextKind context = GlContextKind::Auto;
    std::filesystem::path icon;  // a picture file for the window's icon; none when empty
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
    // The kind of the open context (Desktop or Es), and its version string.
    GlContextKind contextKind() const { return kind_; }
    const std::string& glVersion() const { return glVersion_; }
    SDL_Window* handle() const { return window_; }

private:
    // One attempt at a window with a context of `kind` (not Auto); leaves nothing open on failure.
    bool openWith(const WindowSettings& s, GlContextKind kind, std::string& why);
    void destroyWindow();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool closeRequested_ = false;
    bool fullscreen_ = false;
    bool ownsVideo_ = false;
    std::string driver_;
    GlContextKind kind_ = GlContextKind::Auto;
    std::string glVersion_;
};

}  // namespace zel

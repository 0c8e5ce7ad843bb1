/*
 * Opens the SDL window with an OpenGL context, passes its size and full screen state on to Screen,
 * and tears both down again. Opening starts SDL's video subsystem, then tries desktop GL, OpenGL
 * ES or one after the other; each attempt builds a window and context of its own and removes them
 * if the driver's answer does not fit. Once open, events go through handle(), which records close
 * requests, refreshes the screen size and toggles full screen. Closing destroys the context and
 * window before it gives the video subsystem back, and the same path cleans up after a failed
 * open.
 */
#include "platform/window/sdl_window.h"

#include "platform/core/screen.h"
#include "platform/log/log.h"
#include "platform/os/native.h"
#include "platform/render/image_file.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

namespace zel {

SdlWindow::~SdlWindow() { close(); }

namespace {
// The title bar's and task switcher's picture; a window without one keeps the desktop's default.
void setWindowIcon(SDL_Window* window, const std::filesystem::path& path) {
    // No icon path is a normal setting, so it returns without a warning.
    if (path.empty()) return;
    std::string why;
    constexpr int kMaxIconSide = 256;
    auto image = loadImage(path, kMaxIconSide, textureBytes(kMaxIconSide, kMaxIconSide), why);
    if (!image) {
        log::warn("window icon {}: {}", path.string(), why);
        return;
    }
    // The surface borrows the image's pixels rather than copying them, so `image` has to outlive
    // it. The pitch is four bytes a pixel: a 64 pixel wide icon has rows of 256 bytes.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image->rgba.data(), image->width, image->height, 32,
                                                              image->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);  // SDL keeps a copy
    SDL_FreeSurface(surface);
}
}  // namespace

const char* glContextKindName(GlContextKind k) {
    switch (k) {
        case GlContextKind::Desktop: return "desktop";
        case GlContextKind::Es: return "es";
        case GlContextKind::Auto: break;
    }
    return "auto";
}

// Returns true at once when a window already exists, leaving it as it is: the new settings are not
// applied. On failure everything started here is undone and `why` holds the reason.
bool SdlWindow::open(const WindowSettings& s, std::string& why) {
    if (window_) return true;
#if !defined(__EMSCRIPTEN__)  // a browser page always draws into its canvas
    // No display server and no driver chosen: draw off screen rather than fail noisily.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset.
    if ((!chosen || !*chosen) && (!x || !*x) && (!wl || !*wl)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
#endif
    os::native::beforeVideoStart();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no video: ") + SDL_GetError();
        return false;
    }
    // Set only after the subsystem has started, so that close() gives back exactly the one start
    // made here.
    ownsVideo_ = true;
    driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    std::string desktopWhy;
    bool ok = false;
    // Desktop is skipped only when ES was asked for, and ES only when desktop was. Auto tries
    // desktop first and falls back to ES; if both fail, `why` joins the two reasons with a
    // semicolon.
    if (s.context != GlContextKind::Es) ok = openWith(s, GlContextKind::Desktop, desktopWhy);
    if (!ok && s.context != GlContextKind::Desktop) {
        ok = openWith(s, GlContextKind::Es, why);
        if (ok && s.context == GlContextKind::Auto) log::info("{}; using OpenGL ES 3.0", desktopWhy);
        if (!ok && !desktopWhy.empty()) why = desktopWhy + "; " + why;
    } else if (!ok) {
        why = desktopWhy;
    }
    if (!ok) {
        close();
        return false;
    }
    // A driver may refuse to wait for the vertical blank; the window then runs without vsync
    // instead of failing to open.
    if (s.vsync && SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);
    if (!s.vsync) SDL_GL_SetSwapInterval(0);
    fullscreen_ = s.fullscreen;
    closeRequested_ = false;
    int w = 0, h = 0;
    drawableSize(w, h);
    Screen::setSize(w, h);
    Screen::setFullScreen(fullscreen_);
    log::info("window {}x{} ({} driver, {}, {})", w, h, driver_, reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              glVersion_);
    return true;
}

// One attempt at one kind of context. A failure leaves neither window nor context behind, so the
// next attempt can start afresh.
bool SdlWindow::openWith(const WindowSettings& s, GlContextKind kind, std::string& why) {
    const bool es = kind == GlContextKind::Es;
    // Attributes persist between window creations, so those of an earlier attempt are cleared
    // first. They must be set before the window is created, since SDL picks its pixel format from
    // them.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The 3D pass has its own target with depth; the window only gets that picture and the UI,
    // neither of which tests depth, so a window depth buffer (4 bytes a pixel) would go unused.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(1, s.width),
                               std::max(1, s.height), flags);
    const char* wanted = es ? "OpenGL ES 3.0" : "OpenGL 3.3";
    if (!window_) {
        why = std::string("no window for ") + wanted + ": " + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        why = std::string("no ") + wanted + " context: " + SDL_GetError();
        destroyWindow();
        return false;
    }
    // The epoxy and glGetString calls below need a current context.
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    // A driver may hand out another kind or an older version than asked for.
    const bool desktop = epoxy_is_desktop_gl();
    const int version = epoxy_gl_version();
    // The version is major times ten plus minor, so 3.3 reads as 33. If ES was wanted and the
    // driver gives desktop 4.6, `desktop` and `es` are both true and the attempt is rejected with
    // "got OpenGL 4.6".
    if (desktop == es || version < (es ? 30 : 33)) {
        why = std::string(wanted) + " is not available (got " + (desktop ? "OpenGL " : "OpenGL ES ") +
              std::to_string(version / 10) + "." + std::to_string(version % 10) + ")";
        destroyWindow();
        return false;
    }
    kind_ = kind;
    setWindowIcon(window_, s.icon);
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    glVersion_ = v ? v : "";
    return true;
}

// The context goes before the window it was made for. Clearing both pointers makes a second call
// do nothing.
void SdlWindow::destroyWindow() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

void SdlWindow::close() {
    destroyWindow();
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ownsVideo_ = false;
    kind_ = GlContextKind::Auto;
    glVersion_.clear();
}

// Returns true only when the event was used up as a full screen key; close and resize events are
// acted on but still return false.
bool SdlWindow::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            closeRequested_ = true;
            return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested_ = true;
            // The size is read again instead of taken from the event, which reports window units;
            // on a high-DPI display these can differ from the drawable's pixels.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
                int w = 0, h = 0;
                drawableSize(w, h);
                Screen::setSize(w, h);
            }
            return false;
        case SDL_KEYDOWN:
            // Without this, holding the key down would keep flipping between full screen and
            // window.
            if (e.key.repeat) return false;
            if (e.key.keysym.sym == SDLK_F11 ||
                ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT))) {
                setFullscreen(!fullscreen_);
                return true;
            }
            return false;
        default:
            return false;
    }
}

void SdlWindow::setFullscreen(bool on) {
    if (!window_) return;
    // The stored state and Screen change only once SDL has accepted the switch, so a refusal
    // leaves both as they were.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        log::warn("full screen switch refused: {}", SDL_GetError());
        return;
    }
    fullscreen_ = on;
    Screen::setFullScreen(on);
    int w = 0, h = 0;
    drawableSize(w, h);
    Screen::setSize(w, h);
}

// Gives the size in pixels, falling back to the window's size when the drawable reports none. The
// result is at least 1 by 1, so callers can divide by it.
void SdlWindow::drawableSize(int& w, int& h) const {
    w = h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetWindowSize(window_, &w, &h);
    w = std::max(w, 1);
    h = std::max(h, 1);
}

void SdlWindow::makeCurrent() {
    if (window_ && context_) SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

void SdlWindow::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

}  // namespace zel

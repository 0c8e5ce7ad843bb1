#include "platform/window/window_presentation.h"

#include "platform/app/app.h"
#include "platform/app/frame_timing.h"
#include "platform/app/lifecycle.h"
#include "platform/app/options.h"
#include "platform/app/report.h"
#include "platform/core/assets.h"
#include "platform/core/screen.h"
#include "platform/gui/gui.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/os/native.h"
#include "platform/render/render_components.h"
#include "platform/store/output_file.h"
#include "platform/ui/ui_system.h"
#include "platform/window/lifecycle_events.h"

#include <SDL.h>
#include <stb_image_write.h>

// The SDL input device (src/platform/input/sdl_input.*) receives the window's events.
#ifndef ZEL_WINDOW_SDL_INPUT
#define ZEL_WINDOW_SDL_INPUT 1
#endif
#if ZEL_WINDOW_SDL_INPUT
#include "platform/input/sdl_input.h"
#endif

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zel {

namespace {
// The open window's context, for the run report (headless runs have none).
const SdlWindow* g_shownWindow = nullptr;
WindowPresentation* g_shownPresentation = nullptr;

// A "VmHWM:"-style line of /proc/self/status in kB; -1 where the system has none.
long procStatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, n, key) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
    }
    return -1;
}

[[maybe_unused]] const bool g_registered = [] {
    setPresentationFactory([] { return std::make_unique<WindowPresentation>(); });
    // --quality holds for headless runs too.
    App::addStartupHook([](const Options& o) {
        if (o.quality) QualitySettings::SetQualityLevel(*o.quality);
    });
    return true;
}();
}  // namespace

ZEL_REPORT_SECTION("gl") {
    if (!g_shownWindow || !g_shownWindow->isOpen()) return std::nullopt;
    return nlohmann::json{{"context", glContextKindName(g_shownWindow->contextKind())}, {"version", g_shownWindow->glVersion()}};
}

// What a windowed run holds: the bytes handed to the GL driver, and the process's resident
// memory now and at its peak (the driver's own code and buffers included). Windowed runs only:
// headless ones draw nothing and must report the same every time.
ZEL_REPORT_SECTION("memory") {
    if (!g_shownPresentation) return std::nullopt;
    const RenderMemory m = g_shownPresentation->renderer().memory();
    return nlohmann::json{{"textures_bytes", m.textures},
                          {"meshes_bytes", m.meshes},
                          {"targets_bytes", m.targets},
                          {"programs", m.programs},
                          {"ui_atlas_bytes", g_shownPresentation->uiAtlasBytes()},
                          {"rss_kb", procStatusKb("VmRSS:")},
                          {"peak_rss_kb", procStatusKb("VmHWM:")}};
}

// What the window drew: frames, the last frame's 3D picture size (the window times the quality's
// scale and the render scale), and the busiest frame's draw calls (all passes; of them the shadow
// and UI ones) and triangles, and the time between drawn frames (mean, median, 95th percentile,
// longest). Windowed runs only, as above.
ZEL_REPORT_SECTION("drawing") {
    if (!g_shownPresentation) return std::nullopt;
    const WindowPresentation::Peak& p = g_shownPresentation->peak();
    const RenderStats& last = g_shownPresentation->stats();
    nlohmann::json frameMs = nullptr;
    if (!p.frameMs.empty()) {
        std::vector<float> sorted = p.frameMs;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (float ms : sorted) sum += ms;
        auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * sorted.size()))]; };
        frameMs = {{"mean", sum / sorted.size()}, {"p50", at(0.5)}, {"p95", at(0.95)}, {"max", sorted.back()}};
    }
    return nlohmann::json{{"frames", p.frames},
                          {"frame_ms", frameMs},
                          {"scene_size", {last.sceneWidth, last.sceneHeight}},
                          {"max_draw_calls", p.drawCalls},
                          {"of_them_shadow", p.shadowDrawCalls},
                          {"of_them_ui", p.uiDrawCalls},
                          {"max_triangles", p.triangles}};
}

WindowPresentation::~WindowPresentation() { close(); }

bool WindowPresentation::open(const Options& options, std::string& why) {
    WindowSettings s;
    s.width = options.width;
    s.height = options.height;
    s.fullscreen = options.fullscreen;
    s.context = options.gles ? GlContextKind::Es : GlContextKind::Auto;
#if !defined(__EMSCRIPTEN__)
    s.icon = assetsDir() / "textures" / "app_icon.png";  // a page has the manifest's icons
#endif
    if (options.quality) QualitySettings::SetQualityLevel(*options.quality);
    return open(s, why);
}

bool WindowPresentation::open(const WindowSettings& settings, std::string& why) {
    if (ready_) return true;
    if (!window_.open(settings, why)) return false;
    if (!gl_.init(why) || !ui_.init(why)) {
        close();
        return false;
    }
    // The screen never sleeps while the game runs.
    Screen::setNeverSleep(true);
    os::native::keepScreenOn(true);
    ready_ = true;
    g_shownWindow = &window_;
    g_shownPresentation = this;
    // Textures are read again from the assets when next drawn.
    textureCache_ = AppLifecycle::addCache("textures", [this]() -> long {
        if (!ready_) return 0;
        window_.makeCurrent();
        return gl_.dropCaches();
    });
    return true;
}

void WindowPresentation::close() {
    if (textureCache_) AppLifecycle::removeCache(textureCache_);
    textureCache_ = 0;
    if (window_.isOpen()) {
        window_.makeCurrent();
        ui_.shutdown();
        gl_.shutdown();
    }
    window_.close();
    ready_ = false;
    if (g_shownWindow == &window_) g_shownWindow = nullptr;
    if (g_shownPresentation == this) g_shownPresentation = nullptr;
}

void WindowPresentation::pollInput(World& world) {
    if (!ready_) return;
    // The frame drawn last time is shown now, after any screenshot of it was taken.
    if (frameDrawn_) {
        window_.swap();
        frame_timing::swapped();
    }
    frameDrawn_ = false;
    SDL_Event e;
    // A hidden surface draws nothing: wait for the system rather than spin.
    bool waited = world.service<AppLifecycle>().surfaceHidden() && SDL_WaitEventTimeout(&e, 50);
    while (waited || SDL_PollEvent(&e)) {
        waited = false;
        followLifecycle(world, e);
        if (window_.handle(e)) continue;
        forwardToInput(world, e);
    }
    surfaceHidden_ = world.service<AppLifecycle>().surfaceHidden();
    os::native::keepScreenOn(Screen::neverSleep());
}

void WindowPresentation::followLifecycle(World& world, const SDL_Event& e) {
    const LifecycleSignal sig = lifecycleSignalOf(e);
    if (sig.hidesSurface) world.service<AppLifecycle>().setSurfaceHidden(true);
    if (sig.showsSurface) world.service<AppLifecycle>().setSurfaceHidden(false);
    switch (sig.kind) {
        case LifecycleSignal::Kind::Background: world.service<AppLifecycle>().enterBackground(); break;
        case LifecycleSignal::Kind::Foreground: world.service<AppLifecycle>().enterForeground(); break;
        case LifecycleSignal::Kind::LowMemory: world.service<AppLifecycle>().lowMemory(); break;
        case LifecycleSignal::Kind::None: break;
    }
}

void WindowPresentation::forwardToInput(World& world, const SDL_Event& e) {
    auto& input = world.service<InputSystem>();
#if ZEL_WINDOW_SDL_INPUT
    // The SDL input device takes every event (keys, touches, controllers, sensors).
    if (!input.device()) input.setDevice(std::make_unique<SdlInputDevice>());
    if (auto* dev = dynamic_cast<SdlInputDevice*>(input.device())) dev->handleEvent(e);
#else
    // Until the SDL input device is linked in: keys by their lower-case SDL names.
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        if (e.type == SDL_KEYDOWN && e.key.repeat) return;
        std::string name = SDL_GetKeyName(e.key.keysym.sym);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        input.setKey(name, e.type == SDL_KEYDOWN);
        return;
    }
#endif
    // The left mouse button is also the UI's and the GUI pass's pointer; each finger on a touch
    // screen is one more of the UI's (the GUI pass reads the touches from the input model). The
    // mouse that SDL makes of the first finger is left out: that finger is already a pointer.
    switch (e.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            fingerToUi(world, e.tfinger);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
            if (e.type != SDL_MOUSEMOTION && e.button.button != SDL_BUTTON_LEFT) return;
            if ((e.type == SDL_MOUSEMOTION ? e.motion.which : e.button.which) == SDL_TOUCH_MOUSEID) return;
            // Window points to framebuffer pixels (they differ on high-DPI screens).
            int ww = 1, wh = 1, dw = 1, dh = 1;
            SDL_GetWindowSize(window_.handle(), &ww, &wh);
            window_.drawableSize(dw, dh);
            const float mx = static_cast<float>(e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x);
            const float my = static_cast<float>(e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y);
            const Vector2 gui(mx * dw / std::max(ww, 1), my * dh / std::max(wh, 1));
            const Vector2 screen(gui.x, static_cast<float>(dh) - gui.y);
            auto& ui = world.service<ui::UiSystem>();
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                ui.pointerDown(0, screen);
                world.service<GuiSystem>().pointerDown(0, gui);
            } else if (e.type == SDL_MOUSEBUTTONUP) {
                ui.pointerUp(0, screen);
                world.service<GuiSystem>().pointerUp(0, gui);
            } else if (ui.isPointerDown(0)) {
                ui.pointerMove(0, screen);
            }
            return;
        }
        default:
            return;
    }
}

void WindowPresentation::fingerToUi(World& world, const SDL_TouchFingerEvent& f) {
    if (f.touchId == SDL_MOUSE_TOUCHID) return;  // the mouse seen as a finger: it is pointer 0
    int dw = 1, dh = 1;
    window_.drawableSize(dw, dh);
    const Vector2 screen(f.x * static_cast<float>(dw), (1.f - f.y) * static_cast<float>(dh));
    auto& ui = world.service<ui::UiSystem>();
    auto it = touchPointers_.find(f.fingerId);
    if (f.type == SDL_FINGERDOWN) {
        if (it != touchPointers_.end()) return;
        int id = kFirstTouchPointer;  // the lowest free one: the mouse is pointer 0
        for (bool taken = true; taken; ++id) {
            taken = false;
            for (const auto& [finger, pointer] : touchPointers_) taken = taken || pointer == id;
            if (!taken) break;
        }
        touchPointers_[f.fingerId] = id;
        ui.pointerDown(id, screen);
    } else if (it != touchPointers_.end()) {
        if (f.type == SDL_FINGERMOTION) {
            ui.pointerMove(it->second, screen);
        } else {
            ui.pointerUp(it->second, screen);
            touchPointers_.erase(it);
        }
    }
}

void WindowPresentation::render(World& world) {
    if (!ready_ || world.service<AppLifecycle>().surfaceHidden()) return;
    window_.makeCurrent();
    int w = 0, h = 0;
    window_.drawableSize(w, h);
    if (Screen::width() != w || Screen::height() != h) Screen::setSize(w, h);
    const bool timed = FrameCost::measuring();
    const auto began = std::chrono::steady_clock::now();
    gl_.renderWorld(world, w, h);
    ui_.draw(world, w, h, gl_);
    if (timed) {
        GlRenderer::finish();
        FrameCost::record(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
    frameDrawn_ = true;
    const RenderStats& s = gl_.stats();
    ++peak_.frames;
    const auto now = std::chrono::steady_clock::now();
    if (lastFrame_ != std::chrono::steady_clock::time_point{} && peak_.frameMs.size() < kMaxFrameTimes)
        peak_.frameMs.push_back(std::chrono::duration<float, std::milli>(now - lastFrame_).count());
    lastFrame_ = now;
    const int calls = s.drawCalls + s.shadowDrawCalls + ui_.drawCalls();
    if (calls > peak_.drawCalls) {
        peak_.drawCalls = calls;
        peak_.shadowDrawCalls = s.shadowDrawCalls;
        peak_.uiDrawCalls = ui_.drawCalls();
    }
    peak_.triangles = std::max(peak_.triangles, s.triangles);
}

bool WindowPresentation::readFrame(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!ready_ || !frameDrawn_) return false;
    window_.makeCurrent();
    window_.drawableSize(width, height);
    return GlRenderer::readPixels(width, height, rgba);
}

bool WindowPresentation::screenshot(const std::string& file, std::string& why) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!readFrame(px, w, h)) {
        why = ready_ ? "no frame has been drawn yet" : "no window";
        return false;
    }
    if (!writePng(file, px, w, h, why)) return false;
    log::info("screenshot {} ({}x{})", file, w, h);
    return true;
}

bool writePng(const std::string& file, const std::vector<uint8_t>& rgba, int width, int height, std::string& why) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        why = "no pixels";
        return false;
    }
    std::vector<uint8_t> png;
    auto sink = [](void* ctx, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(ctx);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    if (!stbi_write_png_to_func(sink, &png, width, height, 4, rgba.data(), width * 4) || png.empty()) {
        why = "PNG encoding failed";
        return false;
    }
    std::string err;
    if (!writeOutputFile(file, std::span<const uint8_t>(png.data(), png.size()), &err)) {
        why = err;
        return false;
    }
    return true;
}

}  // namespace zel

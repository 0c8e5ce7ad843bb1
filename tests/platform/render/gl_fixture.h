#pragma once
// A small window through SDL's offscreen driver (no display server needed) for pixel checks.
// Tests skip when no GL 3.3 context can be made on the machine. ZEL_GL_CONTEXT=es runs them on
// an OpenGL ES 3.0 context instead (ctest registers every GL suite a second time that way).
#include "platform/app/frame.h"
#include "platform/core/screen.h"
#include "platform/core/world.h"
#include "platform/render/render_components.h"
#include "platform/window/window_presentation.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace zel::test {

// The GL driver keeps allocations past its unloading (they show as leaks from an unknown
// module): leak checks pause while a context lives. Memory errors are still caught.
struct DriverLeakPause {
#if defined(__SANITIZE_ADDRESS__)
    DriverLeakPause() { __lsan_disable(); }
    ~DriverLeakPause() { __lsan_enable(); }
#endif
};

struct Pixel {
    int r = 0, g = 0, b = 0;
};

struct Frame {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    // y from the top row, as images are read.
    Pixel at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    // y from the bottom, as the UI and viewports count.
    Pixel atUp(int x, int yUp) const { return at(x, height - 1 - yUp); }
    template <typename Pred>
    int count(int x0, int y0Up, int x1, int y1Up, Pred pred) const {
        int n = 0;
        for (int y = y0Up; y < y1Up; ++y)
            for (int x = x0; x < x1; ++x) n += pred(atUp(x, y)) ? 1 : 0;
        return n;
    }
};

// The context kind the GL suites run on: ZEL_GL_CONTEXT=es or desktop, else the default.
inline GlContextKind contextKindUnderTest() {
    const char* k = std::getenv("ZEL_GL_CONTEXT");
    if (k && std::string(k) == "es") return GlContextKind::Es;
    if (k && std::string(k) == "desktop") return GlContextKind::Desktop;
    return GlContextKind::Auto;
}

inline bool near(Pixel p, int r, int g, int b, int tol = 12) {
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

class GlTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320, kHeight = 180;

    void SetUp() override {
        pause_ = std::make_unique<DriverLeakPause>();
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        savedQuality_ = QualitySettings::GetQualityLevel();
        QualitySettings::SetQualityLevel(2);  // full resolution, no multisampling
        WindowSettings s;
        s.width = kWidth;
        s.height = kHeight;
        s.vsync = false;
        s.context = contextKindUnderTest();
        std::string why;
        if (!pres_.open(s, why)) GTEST_SKIP() << "no GL context: " << why;
    }
    void TearDown() override {
        pres_.close();
        QualitySettings::SetQualityLevel(savedQuality_);
        Screen::setSize(1280, 720);
        pause_.reset();
    }

    // Runs one headless frame of the world (callbacks, GUI pass) and draws it.
    Frame draw(World& w, int frames = 1) {
        runHeadlessFrames(w, frames);
        pres_.render(w);
        Frame f;
        EXPECT_TRUE(pres_.readFrame(f.rgba, f.width, f.height));
        return f;
    }

    std::unique_ptr<DriverLeakPause> pause_;
    WindowPresentation pres_;
    int savedQuality_ = 3;
};

}  // namespace zel::test

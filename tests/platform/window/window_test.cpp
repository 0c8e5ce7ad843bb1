#include "platform/window/window_presentation.h"

#include <gtest/gtest.h>

#include "platform/render/gl_fixture.h"

#include "platform/core/screen.h"
#include "platform/core/world.h"

#include <SDL.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zel {
namespace {

TEST(WindowTest, OpensSizedKeepsTheScreenAwakeAndTogglesFullScreenFromItsKeys) {
    [[maybe_unused]] test::DriverLeakPause pause;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Screen::setNeverSleep(false);
    WindowPresentation p;
    WindowSettings s;
    s.width = 200;
    s.height = 100;
    std::string why;
    if (!p.open(s, why)) GTEST_SKIP() << "no GL context: " << why;
    EXPECT_EQ(Screen::width(), 200);
    EXPECT_EQ(Screen::height(), 100);
    EXPECT_TRUE(Screen::neverSleep());
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());

    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        bool toggles;
    };
    bool expected = false;
    for (Case k : {Case{SDLK_F11, KMOD_NONE, true}, Case{SDLK_RETURN, KMOD_LALT, true}, Case{SDLK_RETURN, KMOD_NONE, false}}) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k.key;
        e.key.keysym.mod = k.mod;
        EXPECT_EQ(p.window().handle(e), k.toggles);
        if (k.toggles) expected = !expected;
        EXPECT_EQ(p.window().fullscreen(), expected);
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    p.window().handle(quit);
    EXPECT_TRUE(p.closeRequested());
    p.close();
    Screen::setSize(1280, 720);
}

TEST(WindowTest, ScreenshotBeforeAnyFrameFailsWithAReason) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WindowPresentation p;
    std::string why;
    EXPECT_FALSE(p.screenshot("/tmp/never.png", why));
    EXPECT_FALSE(why.empty());
    std::vector<uint8_t> px(4, 255);
    EXPECT_FALSE(writePng("/nonexistent-dir/x/y.png", px, 1, 1, why));
    EXPECT_FALSE(why.empty());
}

// The context the game opens: desktop by default, ES on --gles, and ES on its own when the
// driver refuses desktop OpenGL 3.3 (Mesa told to offer only 3.0 stands in for such a driver).
TEST(WindowTest, TheGameOpensTheContextKindAskedForAndFallsBackToEs) {
    struct Case {
        const char* env;
        const char* args;
        const char* context;
    };
    const Case cases[] = {
        {"", "", "desktop"},
        {"", "--gles", "es"},
        {"MESA_GL_VERSION_OVERRIDE=3.0", "", "es"},
    };
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zelvaro-context-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env) + " " + c.args);
        const fs::path report = dir / "report.json";
        fs::remove(report);
        const std::string cmd = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ") + c.env +
                                " SDL_VIDEODRIVER=offscreen '" + ZEL_BINARY + "' --assets '" + ZEL_SOURCE_ASSETS +
                                "' --data-dir '" + (dir / "data").string() + "' --width 64 --height 64 --seconds 0.2 " +
                                c.args + " --log-level warning --report '" + report.string() + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const nlohmann::json r = nlohmann::json::parse(std::ifstream(report));
        if (!r.contains("gl")) GTEST_SKIP() << "no GL context on this machine";
        EXPECT_EQ(r["gl"]["context"], c.context);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zel

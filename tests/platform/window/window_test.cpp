/*
 * Opens real windows on SDL's offscreen driver and checks what the presentation layer makes of SDL
 * events. Events reach it in two ways: handed straight to the window, or pushed on SDL's queue and
 * taken up by the next pollInput(), which passes them on to the world's services. Frames are then
 * drawn with render() and checked with readFrame(). Tests that need a GL context skip themselves
 * where there is none; the context test instead runs the game as a child process and reads its
 * report. The screen size, the SDL queue and the environment are shared by the whole process, so
 * they carry over from test to test.
 */
#include "platform/window/window_presentation.h"

#include <gtest/gtest.h>

#include "platform/render/gl_fixture.h"
#include "platform/render/camera.h"

#include "platform/app/lifecycle.h"
#include "platform/log/log.h"
#include "platform/core/screen.h"
#include "platform/core/world.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui_system.h"
#include "platform/window/lifecycle_events.h"

#include <SDL.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zel {
namespace {

// A 64 x 64 window of the offscreen driver, without vsync.
bool openSmallOffscreen(WindowPresentation& p, std::string& why) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // On failure `why` holds the reason, which the callers print when they skip.
    WindowSettings s;
    s.width = 64;
    s.height = 64;
    s.vsync = false;
    return p.open(s, why);
}

TEST(WindowTest, OpensSizedKeepsTheScreenAwakeAndTogglesFullScreenFromItsKeys) {
    // Declared before the window so that it is destroyed after it: locals go in reverse order, and
    // the window's teardown still falls within its lifetime.
    [[maybe_unused]] test::DriverLeakPause pause;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Starts from the opposite value, so that the check below proves open() set it.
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
    // Follows the state through the cases: F11 turns full screen on, Alt+Return turns it off, and
    // Return without Alt leaves it off.
    bool expected = false;
    for (Case k : {Case{SDLK_F11, KMOD_NONE, true}, Case{SDLK_RETURN, KMOD_LALT, true}, Case{SDLK_RETURN, KMOD_NONE, false}}) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k.key;
        e.key.keysym.mod = k.mod;
        // The return value tells a toggle key from other input: a plain Return is not taken here.
        EXPECT_EQ(p.window().handle(e), k.toggles);
        if (k.toggles) expected = !expected;
        EXPECT_EQ(p.window().fullscreen(), expected);
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Quitting is just a request: the window notes it, and closing is left to the caller.
    p.window().handle(quit);
    EXPECT_TRUE(p.closeRequested());
    p.close();
    // The screen size is global and was changed by opening the window, so a fixed size is put back
    // for the tests that follow.
    Screen::setSize(1280, 720);
}

TEST(WindowTest, ScreenshotBeforeAnyFrameFailsWithAReason) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The window is never opened here, so this test needs no GL context and has no skip.
    WindowPresentation p;
    std::string why;
    EXPECT_FALSE(p.screenshot("/tmp/never.png", why));
    EXPECT_FALSE(why.empty());
    // Four bytes are one valid RGBA pixel, so the write has the missing folder as its reason to
    // fail, not the size of the data.
    std::vector<uint8_t> px(4, 255);
    EXPECT_FALSE(writePng("/nonexistent-dir/x/y.png", px, 1, 1, why));
    EXPECT_FALSE(why.empty());
}

TEST(WindowTest, SystemAndWindowEventsMapToTheAppsLifecycle) {
    using K = LifecycleSignal::Kind;
    struct Case {
        Uint32 type;
        Uint8 windowEvent;
        K kind;
        bool hides, shows;
    };
    // Losing the focus sends the app to the background but keeps its surface, since the window may
    // still be visible; minimizing hides it as well. Of the two events a phone sends on the way
    // out, the first carries the signal and the second maps to None, so one departure is not
    // counted twice.
    const Case cases[] = {
        {SDL_APP_WILLENTERBACKGROUND, 0, K::Background, true, false},
        {SDL_APP_DIDENTERBACKGROUND, 0, K::None, false, false},
        {SDL_APP_DIDENTERFOREGROUND, 0, K::Foreground, false, true},
        {SDL_APP_LOWMEMORY, 0, K::LowMemory, false, false},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED, K::Background, true, false},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, K::Background, false, false},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, K::Foreground, false, true},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, K::Foreground, false, false},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESIZED, K::None, false, false},
        {SDL_KEYDOWN, 0, K::None, false, false},
    };
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = c.type;
        // SDL_Event is a union, so this also writes into the events that are not window events;
        // their cases use 0, which leaves the zeroed bytes as they were.
        e.window.event = c.windowEvent;
        const LifecycleSignal s = lifecycleSignalOf(e);
        // The cast prints the event as a number; a Uint8 would be streamed as a character.
        EXPECT_EQ(s.kind, c.kind) << c.type << "/" << int(c.windowEvent);
        EXPECT_EQ(s.hidesSurface, c.hides) << c.type << "/" << int(c.windowEvent);
        EXPECT_EQ(s.showsSurface, c.shows) << c.type << "/" << int(c.windowEvent);
    }
}

// The system's events come through the window's event queue, as on a phone: the world goes to
// the background and back, nothing is drawn without a surface, and low memory drops textures.
TEST(WindowTest, QueuedLifecycleEventsReachTheWorldAndAHiddenSurfaceDrawsNothing) {
    [[maybe_unused]] test::DriverLeakPause pause;
    WindowPresentation p;
    std::string why;
    if (!openSmallOffscreen(p, why)) GTEST_SKIP() << "no GL context: " << why;
    World w;
    World::Scope scope(w);
    auto& cam = w.createObject("Cam").AddComponent<Camera>();
    cam.clearFlags = CameraClearFlags::SolidColor;
    auto& box = w.createObject("Box");
    box.transform().setPosition({0, 0, 10});
    box.AddComponent<MeshFilter>().setPrimitive("box");
    // The process id keeps test runs going on at the same time from sharing the file.
    const std::string texture = (std::filesystem::temp_directory_path() / ("zelvaro-tex-" + std::to_string(::getpid()) + ".png")).string();
    // 16 bytes are 2 x 2 pixels of 4 channels.
    ASSERT_TRUE(writePng(texture, std::vector<uint8_t>(16, 200), 2, 2, why)) << why;
    box.AddComponent<MeshRenderer>().material.texture = texture;
    // SDL copies the event into its queue, so a local one will do. Nothing happens until the next
    // pollInput().
    auto push = [](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        SDL_PushEvent(&e);
    };
    std::vector<uint8_t> px;
    int fw = 0, fh = 0;
    p.pollInput(w);
    p.render(w);
    // Shows that a frame can be read at all; without this, the failed read further down would
    // prove nothing.
    EXPECT_TRUE(p.readFrame(px, fw, fh));

    push(SDL_APP_WILLENTERBACKGROUND);
    push(SDL_APP_DIDENTERBACKGROUND);
    p.pollInput(w);
    EXPECT_TRUE(w.service<AppLifecycle>().inBackground());
    EXPECT_TRUE(p.surfaceHidden());
    p.render(w);
    // `px` still holds the earlier picture, so the return value is what tells that there is no new
    // frame.
    EXPECT_FALSE(p.readFrame(px, fw, fh)) << "no surface: no frame";

    push(SDL_APP_DIDENTERFOREGROUND);
    p.pollInput(w);
    EXPECT_FALSE(w.service<AppLifecycle>().inBackground());
    p.render(w);
    EXPECT_TRUE(p.readFrame(px, fw, fh));

    // The box's texture was loaded for the frames above; the warning frees it, the next frame
    // reads it again.
    log::setCapture(true);
    // Drops older lines, so that a match can only come from the warning below.
    log::clearCaptured();
    push(SDL_APP_LOWMEMORY);
    p.pollInput(w);
    EXPECT_EQ(w.service<AppLifecycle>().lowMemoryWarnings(), 1);
    bool said = false;
    // The count in the message is 1 because the box has the scene's one texture.
    for (const auto& l : log::captured()) said |= l.text.find("textures (1)") != std::string::npos;
    log::setCapture(false);
    EXPECT_TRUE(said);
    p.render(w);
    EXPECT_TRUE(p.readFrame(px, fw, fh)) << "the next frame draws again";
    EXPECT_EQ(p.renderer().dropCaches(), 1) << "and has loaded the texture again";
    p.close();
    // The file has to stay until here, since the frame after the warning loads it from disk again.
    std::filesystem::remove(texture);
    Screen::setSize(1280, 720);
}

// The context the game opens: desktop by default, ES on --gles, and ES on its own when the
// driver refuses desktop OpenGL 3.3 (Mesa told to offer only 3.0 stands in for such a driver).
TEST(WindowTest, TheGameOpensTheContextKindAskedForAndFallsBackToEs) {
    struct Case {
        const char* env;
        const char* args;
        const char* context;
    };
    // `env` is put in front of the command as a shell assignment, so it holds for that one child
    // and not for this process.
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
        // Without this, a run that wrote no report could be judged by the one from the case
        // before.
        fs::remove(report);
        // Keeps the sanitizer options already set and adds one: "a=1" becomes
        // "a=1:detect_leaks=0", and an unset variable gives just "detect_leaks=0". Leaks found at
        // exit would otherwise change the child's exit code, which is checked below.
        const std::string cmd = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ") + c.env +
                                " SDL_VIDEODRIVER=offscreen '" + ZEL_BINARY + "' --assets '" + ZEL_SOURCE_ASSETS +
                                "' --data-dir '" + (dir / "data").string() + "' --width 64 --height 64 --seconds 0.2 " +
                                c.args + " --log-level warning --report '" + report.string() + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const nlohmann::json r = nlohmann::json::parse(std::ifstream(report));
        // A run without a GL context still exits with 0 and writes its report, but without the
        // "gl" entry.
        if (!r.contains("gl")) GTEST_SKIP() << "no GL context on this machine";
        EXPECT_EQ(r["gl"]["context"], c.context);
    }
    fs::remove_all(dir);
}

}  // namespace
// Each finger on a touch screen is a pointer of the UI of its own, so two on-screen buttons can
// be held at once (gas and steering); the mouse SDL makes of the first finger is no second press.
TEST(WindowTest, EachFingerIsAPointerOfTheUiAndTheMouseMadeOfATouchIsNone) {
    [[maybe_unused]] test::DriverLeakPause pause;
    WindowPresentation p;
    std::string why;
    if (!openSmallOffscreen(p, why)) GTEST_SKIP() << "no GL context: " << why;
    World w;
    World::Scope scope(w);
    // SDL gives finger positions as fractions of the window, from 0 to 1, not in pixels.
    auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    };
    auto touchMouse = [](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        // This id is how SDL marks a mouse event that it made from a touch; a real mouse has
        // another one.
        e.button.which = SDL_TOUCH_MOUSEID;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = 8;
        e.button.y = 8;
        SDL_PushEvent(&e);
    };
    auto& ui = w.service<ui::UiSystem>();
    // Finger ids are arbitrary numbers, so they are mapped to small pointer ids: 700 becomes
    // pointer 1 and 701 becomes pointer 2. Pointer 0 is the mouse's. The made-up mouse press is
    // queued between the two, in the order a touch screen could send them.
    finger(SDL_FINGERDOWN, 700, 0.1f, 0.9f);
    touchMouse(SDL_MOUSEBUTTONDOWN);
    finger(SDL_FINGERDOWN, 701, 0.9f, 0.9f);
    p.pollInput(w);
    EXPECT_TRUE(ui.isPointerDown(1));
    EXPECT_TRUE(ui.isPointerDown(2));
    EXPECT_FALSE(ui.isPointerDown(0)) << "the mouse made of the first finger pressed too";
    // The first finger lifts: its pointer is free again for the next finger; the second holds on.
    finger(SDL_FINGERUP, 700, 0.1f, 0.9f);
    touchMouse(SDL_MOUSEBUTTONUP);
    p.pollInput(w);
    EXPECT_FALSE(ui.isPointerDown(1));
    EXPECT_TRUE(ui.isPointerDown(2));
    // A new finger takes the free pointer 1 while 701 still holds 2, so pointers are reused and
    // not counted upwards.
    finger(SDL_FINGERDOWN, 702, 0.5f, 0.5f);
    p.pollInput(w);
    EXPECT_TRUE(ui.isPointerDown(1));
    // Released in another order than they were pressed: each finger has to free its own pointer.
    finger(SDL_FINGERUP, 701, 0.9f, 0.9f);
    finger(SDL_FINGERUP, 702, 0.5f, 0.5f);
    p.pollInput(w);
    EXPECT_FALSE(ui.isPointerDown(1));
    EXPECT_FALSE(ui.isPointerDown(2));
}

}  // namespace zel

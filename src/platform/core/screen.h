#pragma once
// The screen (window or headless frame) in pixels. Headless runs use the size given on the
// command line, 1280 x 720 by default.
namespace zel {

class Screen {
public:
    static int width();
    static int height();
    static float dpi();
    static void setSize(int w, int h);
    static bool fullScreen();
    static void setFullScreen(bool on);
    // The screen-sleep timeout: true keeps the screen awake.
    static bool neverSleep();
    static void setNeverSleep(bool on);
};

}  // namespace zel

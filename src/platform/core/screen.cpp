/*
 * Keeps the screen's size and flags in process-wide atomics, so a getter returns the last value
 * set from whichever thread.
 */
#include "platform/core/screen.h"

#include <atomic>

namespace zel {
namespace {
std::atomic<int> g_width{1280}, g_height{720};
std::atomic<bool> g_fullscreen{false}, g_neverSleep{false};
}  // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
float Screen::dpi() { return 96.f; }
// Raises each side to at least 1, so setSize(0, 720) gives 1 x 720.
void Screen::setSize(int w, int h) {
    g_width = w > 0 ? w : 1;
    g_height = h > 0 ? h : 1;
}
bool Screen::fullScreen() { return g_fullscreen; }
void Screen::setFullScreen(bool on) { g_fullscreen = on; }
bool Screen::neverSleep() { return g_neverSleep; }
void Screen::setNeverSleep(bool on) { g_neverSleep = on; }

}  // namespace zel

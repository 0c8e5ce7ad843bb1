#pragma once
// Who calls the frames. A program runs them in a loop until the last one; a browser page may not
// block, so there each frame runs from the page's animation callback (no busy loop: the page stays
// responsive and the browser paces the frames), and the page is told when the run has ended.
#include <functional>

namespace zel {

// Runs `frame` until it returns false, then `finish`, and returns its exit status. In a browser
// page it returns 0 at once and `finish` runs after the last frame.
int runFrameLoop(std::function<bool()> frame, std::function<int()> finish);

// A run that ended before its first frame (a bad option, file or scene): a browser page is told,
// so that it shows the error instead of an empty canvas.
void endedBeforeFirstFrame(int status);

}  // namespace zel

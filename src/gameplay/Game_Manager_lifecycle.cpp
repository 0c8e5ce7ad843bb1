// The app goes to the background: a level in play pauses as the pause button does, so the
// player comes back to the pause dialog, not to a car that drove on or crashed unseen. Coming
// back leaves it paused. A level already paused, ended or not yet started is left as it is
// (the pause button toggles, so pressing it on a paused level would resume it).
#include "gameplay/Game_Manager.h"

namespace zel {

void Game_Manager::onApplicationPause(bool paused) {
    if (!paused || current_Status != Game_Play || isPause) return;
    onPauseClick();
}

}  // namespace zel

#pragma once
// Shows a run's results on the level's end dialogs: on the complete dialog the finish time, the
// best time (with a "new best" mark when it was beaten), the coins the run earned and the
// repositions and respawns used; on the fail dialog how far along the track the car got. It sits
// on each dialog and fills the labels that dialog has once the run's results are known: late in
// the frame the dialog opens, after the end sequence has paid the level's coins.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

#include <string>

namespace zel {

namespace ui {
class Text;
}

class LevelResults : public Component {
public:
    Ref<ui::Text> finishTime, bestTime, runStats, distance;
    Ref<GameObject> newBestMark;
    // Texts around the numbers (scene values).
    std::string bestText = "Best {}", previousBestText = "Previous best {}", firstFinishText = "Your first finish";
    std::string distanceText = "You got {}% of the way to the finish";

    void onEnable() override;
    void lateUpdate() override;

private:
    bool fill();
    bool filled_ = false;
};

// The line under a finish time: "+10,000 coins · 1 reposition · 0 respawns".
std::string runStatsText(int coins, int repositions, int respawns);

}  // namespace zel

#pragma once
// The level controller. Its process-wide flags carry state from one scene to the next and live
// for the whole process; the controller itself arrives with the levels.
#include "platform/core/component.h"

#include <string>

namespace zel {

class Game_Manager : public Component {
public:
    // True opens the main menu directly on the level selection.
    static inline bool isLevelShow = false;
    // True while coming back from a completed level.
    static inline bool isLoadingADShow = false;
    // Name of the level just unlocked ("Level2" … "Level6"), or "".
    static inline std::string next_level;
    static inline bool isPause = false;
};

}  // namespace zel

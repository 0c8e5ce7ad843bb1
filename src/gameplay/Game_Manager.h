#pragma once
// The level controller. Its process-wide flags carry state from one scene to the next and live
// for the whole process; the controller itself arrives with the levels.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

#include <string>

namespace zel {

class Game_Manager : public Component {
public:
    enum GameStatus { Game_Play = 0, Game_Pause = 1, Game_Failed = 2, Game_Complete = 3, Game_Revive = 4, Halt = 5 };

    // The current level's controller (none outside the levels).
    static inline Ref<Game_Manager> instance;
    // True opens the main menu directly on the level selection.
    static inline bool isLevelShow = false;
    // True while coming back from a completed level.
    static inline bool isLoadingADShow = false;
    // Name of the level just unlocked ("Level2" … "Level6"), or "".
    static inline std::string next_level;
    static inline bool isPause = false;

    // The level's state machine.
    GameStatus current_Status = Game_Play;
    // Dialog objects the car reads or hides when it is put back on the track.
    Ref<GameObject> CloseButton1, CloseButton2;
    Ref<GameObject> repositionDialogue;
    // The car calls respawn_vehicle() through the type registry (by name), so the operation
    // lives with the rest of the controller.
};

}  // namespace zel

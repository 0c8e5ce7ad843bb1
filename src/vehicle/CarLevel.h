#pragma once
// The level as the car and its cameras see it: the level's state, the reposition dialog a fall
// consults and the two close buttons a put-back hides. The level controller
// (gameplay/Game_Manager.h) derives from it and is the only level there is; the car's files
// reach the level through this class alone, so gameplay/ includes vehicle/ and vehicle/ never
// includes gameplay/. The car asks the level for a respawn by method name ("respawn_vehicle").
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class CarLevel : public Component {
public:
    enum GameStatus { Game_Play = 0, Game_Pause = 1, Game_Failed = 2, Game_Complete = 3, Game_Revive = 4, Halt = 5 };

    // The current level (none outside the levels).
    static CarLevel* current() { return current_.get(); }

    GameStatus current_Status = Game_Play;
    // Shown by the fade overlay when its countdown ends, hidden whenever the car is put back.
    Ref<GameObject> CloseButton1, CloseButton2;
    Ref<GameObject> repositionDialogue;  // may be absent

    // The level has failed or completed, or one of the two waits for the next frame: the first
    // end asked for is the one that runs (the level controller also knows the ends that ran).
    virtual bool levelEnded() const { return current_Status == Game_Failed || current_Status == Game_Complete; }

protected:
    CarLevel() = default;
    // Set by the level controller when it is enabled: Game_Manager::instance is this reference.
    static inline Ref<CarLevel> current_;
};

}  // namespace zel

#pragma once
// Counts game opens in the settings store and recognises the first launch ever.
#include "platform/core/component.h"

namespace zel {

class GameOpen : public Component {
public:
    // The game-open count just stored.
    float Counter = 0;
    // Set at game open on the first launch ever; cleared when the main menu shows its free-coins panel.
    static inline bool FirstTime = false;
    static inline bool isStart = true;

    void start() override;
};

}  // namespace zel

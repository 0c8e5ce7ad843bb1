#pragma once
// A moving block: spins about its own axes, bobs up and down on the game clock, or eases once to
// a target height when something (a scene animation, another object) sets `move_once_`.
#include "platform/core/component.h"

namespace zel {

class rotate_ : public Component {
public:
    // A fixed underlying type: a scene value outside the three modes is a value of the type
    // (it does nothing), not undefined behaviour.
    enum status : int { rotate = 0, move = 1, move_once = 2 };

    float x = 0, y = 0, z = 0;  // rotate: degrees per second; move_once: y is the target height
    float delta_val = 0;        // frame time of the current frame
    float ping_pong_val = 0;    // move: travel height
    float center_val = 0;       // move: lowest height
    status obj_status = rotate;
    float speed = 1.2f;         // rate factor of the move modes
    bool move_once_ = false;

    void start() override;
    void update() override;
};

}  // namespace zel

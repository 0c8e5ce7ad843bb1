#pragma once
// A pulsing button: eases towards 1.1 times its size and back, one full pulse per second.
#include "platform/core/component.h"

namespace zel {

class animate_btn : public Component {
public:
    bool isOut = true;  // growing towards 1.1; false: back towards 1

    void start() override;
    void update() override;
    void set_isOut();
};

}  // namespace zel

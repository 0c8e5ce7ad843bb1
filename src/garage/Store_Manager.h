#pragma once
// The garage. Its process-wide flags live for the whole process; the garage itself arrives with
// the store scene.
#include "platform/core/component.h"

#include <string>

namespace zel {

class Store_Manager : public Component {
public:
    // The level picked on the level screen; empty when none was picked ("Level1" is started then).
    static inline std::string selected_level;
    // The car shown in the garage, 0 … 9: which car a level spawns.
    static inline int current_vehicle_no = 0;
};

}  // namespace zel

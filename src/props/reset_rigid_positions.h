#pragma once
// Puts a level's falling blocks back home (for scene buttons and animation events): those of
// `fall_objs`, or every falling block of the level when the list is empty.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

#include <vector>

namespace zel {

class reset_rigid_positions : public Component {
public:
    static inline Ref<reset_rigid_positions> instance;  // the last one that became active
    std::vector<Ref<GameObject>> fall_objs;

    void start() override;
    void reset_position();
};

}  // namespace zel

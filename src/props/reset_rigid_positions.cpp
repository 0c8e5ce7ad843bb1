#include "props/reset_rigid_positions.h"

#include "platform/core/world.h"
#include "platform/reflect/registry.h"
#include "props/rigid_fall.h"

namespace zel {

void reset_rigid_positions::start() { instance = this; }

void reset_rigid_positions::reset_position() {
    // With no list of its own (the one a level keeps for its respawn buttons) it puts back every
    // falling block of the level.
    if (fall_objs.empty()) {
        for (rigid_fall* f : world().findObjectsOfType<rigid_fall>(true)) f->reset_transform();
        return;
    }
    for (auto& o : fall_objs) {
        if (!o) continue;
        if (auto* f = o->GetComponent<rigid_fall>()) f->reset_transform();
    }
}

ZEL_COMPONENT(reset_rigid_positions, "reset_rigid_positions") {
    t.field("fall_objs", &reset_rigid_positions::fall_objs);
    t.method("reset_position", &reset_rigid_positions::reset_position);
}

}  // namespace zel

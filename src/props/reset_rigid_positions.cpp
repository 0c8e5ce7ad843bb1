#include "props/reset_rigid_positions.h"

#include "platform/reflect/registry.h"
#include "props/rigid_fall.h"

namespace zel {

void reset_rigid_positions::start() { instance = this; }

void reset_rigid_positions::reset_position() {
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

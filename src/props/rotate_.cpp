#include "props/rotate_.h"

#include "platform/core/game_object.h"
#include "platform/math/math.h"
#include "platform/reflect/registry.h"
#include "platform/time/time.h"

namespace zel {

void rotate_::start() { move_once_ = false; }

void rotate_::update() {
    delta_val = Time::deltaTime();
    Transform& t = transform();
    switch (obj_status) {
        case rotate:
            t.Rotate({x * delta_val, y * delta_val, z * delta_val});
            break;
        case move: {
            // On the game clock, not the block's own age: blocks with the same settings bob in step.
            // A travel of 0 (or less) is no bobbing at all rather than a height of NaN.
            const float p = ping_pong_val > 0 ? mathf::PingPong(Time::time() * speed, ping_pong_val) : 0.f;
            const Vector3 pos = t.position();
            t.setPosition({pos.x, center_val + p, pos.z});
            break;
        }
        case move_once:
            if (move_once_) {
                const Vector3 pos = t.position();
                t.setPosition(vec::Lerp(pos, {pos.x, y, pos.z}, delta_val * speed));
            }
            break;
        default:
            break;
    }
}

ZEL_COMPONENT(rotate_, "rotate_") {
    t.field("x", &rotate_::x);
    t.field("y", &rotate_::y);
    t.field("z", &rotate_::z);
    t.field("delta_val", &rotate_::delta_val);
    t.field("ping_pong_val", &rotate_::ping_pong_val);
    t.field("center_val", &rotate_::center_val);
    t.field("obj_status", &rotate_::obj_status);
    t.field("speed", &rotate_::speed);
    t.field("move_once_", &rotate_::move_once_);
}

}  // namespace zel

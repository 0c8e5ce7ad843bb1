// A checkpoint's trigger. See also: the level puts the car back at the point it set in
// gameplay/Game_Manager_respawn.cpp (through the car's resetCar_at_CheckPoint).
#include "props/checkpoint.h"

#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"
#include "vehicle/TorqCarControllerV2.h"

namespace zel {

ZEL_COMPONENT(checkpoint, "checkpoint") {
    t.field("near_Checkpoint", &checkpoint::near_Checkpoint);
    t.field("isReposition", &checkpoint::isReposition);
}

void checkpoint::onTriggerEnter(Collider& other) {
    GameObject& go = other.gameObject();
    if (!go.CompareTag("PlayerCollider")) return;
    // The search goes up through the parents, so the tagged collider may sit on a child of the
    // car.
    if (auto* car = go.GetComponentInParent<TorqCarControllerV2>()) car->spawn_point = near_Checkpoint;
}

}  // namespace zel

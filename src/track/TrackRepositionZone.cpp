// A reposition section's trigger. See also: the reposition button and its budget are the level
// controller's (gameplay/Game_Manager_respawn.cpp), which calls the car's resetCarPosition.
#include "track/TrackRepositionZone.h"

#include "platform/physics/collider.h"
#include "platform/reflect/registry.h"
#include "vehicle/TorqCarControllerV2.h"

namespace zel {

void TrackRepositionZone::onTriggerEnter(Collider& other) {
    if (!point || !other.gameObject().CompareTag("PlayerCollider")) return;
    auto* car = other.gameObject().GetComponentInParent<TorqCarControllerV2>(true);
    if (!car) return;
    // The level gives the car its reposition point; the section moves that point along, so the
    // car keeps the object it was given. A car without one takes the section's own.
    if (car->reposition_point && car->reposition_point.get() != point.get()) {
        car->reposition_point->transform().setPositionAndRotation(point->transform().position(),
                                                                  point->transform().rotation());
    } else if (!car->reposition_point) {
        car->reposition_point = point;
    }
}

ZEL_COMPONENT(TrackRepositionZone, "TrackRepositionZone") { t.field("point", &TrackRepositionZone::point); }

}  // namespace zel

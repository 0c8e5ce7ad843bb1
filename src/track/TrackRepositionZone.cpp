#include "track/TrackRepositionZone.h"

#include "platform/physics/collider.h"
#include "platform/reflect/registry.h"
#include "vehicle/TorqCarControllerV2.h"

namespace zel {

void TrackRepositionZone::onTriggerEnter(Collider& other) {
    if (!point || !other.gameObject().CompareTag("PlayerCollider")) return;
    if (auto* car = other.gameObject().GetComponentInParent<TorqCarControllerV2>(true)) car->reposition_point = point;
}

ZEL_COMPONENT(TrackRepositionZone, "TrackRepositionZone") { t.field("point", &TrackRepositionZone::point); }

}  // namespace zel

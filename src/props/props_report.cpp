// The run report's "props" section: what the track props have done, for scenario checks.
#include "platform/app/report.h"
#include "platform/core/world.h"
#include "props/EnableBarrierAnim.h"
#include "props/Suspension_bridge.h"
#include "props/ball.h"
#include "props/environment_activator.h"
#include "props/moveVehicleFWD.h"
#include "props/rigid_fall.h"
#include "props/rotate_.h"

#include <nlohmann/json.hpp>

namespace zel {

ZEL_REPORT_SECTION("props") {
    nlohmann::json j;
    auto balls = world.findObjectsOfType<ball>(true);
    int gone = 0;
    for (ball* b : balls) gone += b->gameObject().activeInHierarchy() ? 0 : 1;
    if (!balls.empty()) j["balls"] = {{"count", balls.size()}, {"gone", gone}};
    auto blocks = world.findObjectsOfType<rigid_fall>(true);
    int released = 0;
    for (rigid_fall* f : blocks) released += f->released() ? 1 : 0;
    if (!blocks.empty()) j["falling_blocks"] = {{"count", blocks.size()}, {"released", released}};
    for (Suspension_bridge* b : world.findObjectsOfType<Suspension_bridge>(true))
        j["bridges"][b->gameObject().name()] = b->isTrigger;
    for (moveVehicleFWD* v : world.findObjectsOfType<moveVehicleFWD>(true)) {
        const char* state = v->stopped() ? "stopped" : (v->enabled() ? "pushing" : "idle");
        j["pushers"][v->gameObject().name()] = state;
    }
    for (environment_activator* a : world.findObjectsOfType<environment_activator>(true)) {
        if (a->upcoming_objects)
            j["activated"][a->upcoming_objects->name()] = a->upcoming_objects->activeSelf();
    }
    for (EnableBarrierAnim* b : world.findObjectsOfType<EnableBarrierAnim>(true)) {
        if (b->barrier_animator_obj)
            j["barriers"][b->barrier_animator_obj->name()] = b->barrier_animator && b->barrier_animator->enabled();
    }
    auto movers = world.findObjectsOfType<rotate_>(true);
    if (!movers.empty()) j["moving_blocks"] = movers.size();
    if (j.is_null()) return std::nullopt;
    return j;
}

}  // namespace zel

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

#include <algorithm>
#include <vector>

namespace zel {

namespace props_report {

// Levels repeat props: the second "Van" of a level reports as "Van 2", and so on.
void put(nlohmann::json& group, const std::string& name, const nlohmann::json& value) {
    std::string key = name;
    // A third "Van" finds "Van" and "Van 2" taken and becomes "Van 3"; a group that is still null
    // has no keys, and the write below turns it into an object.
    for (int n = 2; group.is_object() && group.contains(key); ++n) key = name + " " + std::to_string(n);
    group[key] = value;
}

}  // namespace props_report

using props_report::put;

ZEL_REPORT_SECTION("props") {
    nlohmann::json j;
    auto balls = world.findObjectsOfType<ball>(true);
    int gone = 0;
    // activeInHierarchy() also counts a ball as gone when a parent has been switched off.
    for (ball* b : balls) gone += b->gameObject().activeInHierarchy() ? 0 : 1;
    if (!balls.empty()) j["balls"] = {{"count", balls.size()}, {"gone", gone}};
    auto blocks = world.findObjectsOfType<rigid_fall>(true);
    int released = 0;
    for (rigid_fall* f : blocks) released += f->released() ? 1 : 0;
    if (!blocks.empty()) j["falling_blocks"] = {{"count", blocks.size()}, {"released", released}};
    for (Suspension_bridge* b : world.findObjectsOfType<Suspension_bridge>(true))
        put(j["bridges"], b->gameObject().name(), b->isTrigger);
    for (moveVehicleFWD* v : world.findObjectsOfType<moveVehicleFWD>(true)) {
        // stopped() is tested first because reaching the bounds also disables the component, which
        // would otherwise read as "idle".
        const char* state = v->stopped() ? "stopped" : (v->enabled() ? "pushing" : "idle");
        put(j["pushers"], v->gameObject().name(), state);
    }
    for (environment_activator* a : world.findObjectsOfType<environment_activator>(true)) {
        // Two activators that name the same object are both reported, the second under a numbered
        // key, unlike the barriers below.
        if (a->upcoming_objects)
            put(j["activated"], a->upcoming_objects->name(), a->upcoming_objects->activeSelf());
    }
    // Both switches of a pair name the same barrier: it is reported once.
    std::vector<const GameObject*> barriers;
    for (EnableBarrierAnim* b : world.findObjectsOfType<EnableBarrierAnim>(true)) {
        const GameObject* target = b->barrier_animator_obj.get();
        // Compared by address, not name, so two barriers that share a name both appear; the first
        // switch found supplies the state.
        if (!target || std::find(barriers.begin(), barriers.end(), target) != barriers.end()) continue;
        barriers.push_back(target);
        put(j["barriers"], target->name(), b->barrier_animator && b->barrier_animator->enabled());
    }
    auto movers = world.findObjectsOfType<rotate_>(true);
    if (!movers.empty()) j["moving_blocks"] = movers.size();
    int waiting = 0, rising = 0;
    for (rotate_* r : movers) {
        // Only move_once blocks are split up. rotate_ leaves move_once_ set on arrival, so a
        // platform at its height still counts as rising.
        if (r->obj_status != rotate_::move_once) continue;
        (r->move_once_ ? rising : waiting) += 1;
    }
    if (waiting + rising > 0) j["rising_platforms"] = {{"waiting", waiting}, {"rising", rising}};
    // Nothing was written to j, so no section is returned instead of an empty one.
    if (j.is_null()) return std::nullopt;
    return j;
}

}  // namespace zel

// The run report's "camera" section: which camera draws, the chase camera's figures and the blur.
#include "platform/app/report.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/render_components.h"
#include "vehicle/TorqCarCamera.h"
#include "vehicle/TorqCarCameraConfig.h"

#include <nlohmann/json.hpp>

namespace zel {

// Gives no value when the world has neither a chase camera nor a camera list. With only one of
// them, the other's keys are left out rather than written as null.
ZEL_REPORT_SECTION("camera") {
    TorqCarCamera* chase = world.findObjectOfType<TorqCarCamera>(true);
    TorqCarCameraConfig* list = world.findObjectOfType<TorqCarCameraConfig>();
    if (!chase && !list) return std::nullopt;
    nlohmann::json j;
    if (chase) {
        const Transform& t = chase->transform();
        const Vector3 p = t.position(), e = t.eulerAngles();
        // "following" says only whether playerCar is set. A fieldOfView of 0 means the chase
        // camera has no Camera assigned.
        j["chase"] = {{"following", static_cast<bool>(chase->playerCar)},
                      {"distance", chase->distance},
                      {"height", chase->height},
                      {"heightDamping", chase->heightDamping},
                      {"tiltAngle", chase->tiltAngle},
                      {"fieldOfView", chase->cam ? chase->cam->fieldOfView : 0.f},
                      {"position", {p.x, p.y, p.z}},
                      {"euler", {e.x, e.y, e.z}}};
        // A missing key means there is no blur component, while false means it is there but
        // disabled.
        if (auto* blur = chase->gameObject().GetComponent<MotionBlur>()) j["motion_blur"] = blur->enabled();
    }
    if (list) {
        j["current_camera_number"] = list->current_camera_number;
        for (auto& c : list->all_cameras) {
            // The first push_back turns the missing "active" key into an array, so with no active
            // camera the key does not appear.
            if (c && c->isActiveAndEnabled()) j["active"].push_back(c->gameObject().name());
        }
    }
    return j;
}

}  // namespace zel

/*
 * Keeps the main camera in entry 0 and enables one camera of the list at a time, by the number
 * that each press moves on.
 */
#include "vehicle/TorqCarCameraConfig.h"

#include "platform/reflect/registry.h"
#include "platform/render/camera.h"

namespace zel {

void TorqCarCameraConfig::onEnable() {
    Camera* main = Camera::main();
    if (!main) return;
    // A list that came without entries gets one, so that entry 0 can be written.
    if (all_cameras.empty()) all_cameras.resize(1);
    all_cameras[0] = main;
}

void TorqCarCameraConfig::switch_current_camera() {
    ++current_camera_number;
    if (current_camera_number > 3) return;
    switch_();
    // Set to -1 so that the next press counts up to 0, the main camera.
    if (current_camera_number == 3) current_camera_number = -1;
}

void TorqCarCameraConfig::switch_() {
    for (size_t i = 0; i < all_cameras.size(); ++i) {
        if (Camera* c = all_cameras[i].get()) c->setEnabled(static_cast<int>(i) == current_camera_number);
    }
}

ZEL_COMPONENT(TorqCarCameraConfig, "TorqCarCameraConfig") {
    t.field("all_cameras", &TorqCarCameraConfig::all_cameras);
    t.field("current_camera_number", &TorqCarCameraConfig::current_camera_number);
    t.method("switch_current_camera", &TorqCarCameraConfig::switch_current_camera);
    t.method("switch_", &TorqCarCameraConfig::switch_);
}

}  // namespace zel

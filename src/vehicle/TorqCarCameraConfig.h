#pragma once
// The car's list of four cameras, which the HUD's camera button cycles through; entry 0 is the
// main camera.
#include "platform/core/component.h"

#include <vector>

namespace zel {

class Camera;

class TorqCarCameraConfig : public Component {
public:
    std::vector<Ref<Camera>> all_cameras;
    int current_camera_number = 0;

    void onEnable() override;
    // Selects entries 1, 2, 3, 0, 1, … on successive presses.
    void switch_current_camera();
    // Enables exactly the camera at current_camera_number.
    void switch_();
};

}  // namespace zel

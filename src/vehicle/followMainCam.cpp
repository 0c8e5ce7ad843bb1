/*
 * Copies MainCam's euler angles onto its own object at each update, and leaves them alone while
 * MainCam is unset.
 */
#include "vehicle/followMainCam.h"

#include "platform/reflect/registry.h"

namespace zel {

void followMainCam::update() {
    if (MainCam) transform().setEulerAngles(MainCam->transform().eulerAngles());
}

ZEL_COMPONENT(followMainCam, "followMainCam") { t.field("MainCam", &followMainCam::MainCam); }

}  // namespace zel

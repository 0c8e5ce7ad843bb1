/*
 * Each entry runs one of two branches, picked by isEnable; the registration below exposes that
 * flag and both object references by name.
 */
#include "props/Activate_Obj.h"

#include "platform/reflect/registry.h"
#include "props/moveVehicleFWD.h"

namespace zel {

void Activate_Obj::onTriggerEnter(Collider&) {
    if (isEnable) {
        if (obj) {
            // Enables the component alone; obj's own active state stays as it was.
            if (auto* push = obj->GetComponent<moveVehicleFWD>()) push->setEnabled(true);
        }
        // Runs even when obj is null or has no moveVehicleFWD.
        if (disObj) disObj->SetActive(false);
    } else if (obj) {
        obj->SetActive(false);
    }
}

ZEL_COMPONENT(Activate_Obj, "Activate_Obj") {
    t.field("isEnable", &Activate_Obj::isEnable);
    t.field("obj", &Activate_Obj::obj);
    t.field("disObj", &Activate_Obj::disObj);
}

}  // namespace zel

#pragma once
// One per wheel collider object: keeps the wheel's slips of the last step, lays the level's skid
// marks while the tyre slides, and changes its tyre grip by the surface under it (grass keeps a
// third, sand half).
#include "platform/core/component.h"
#include "platform/physics/physics.h"

namespace zel {

class TorqCarControllerV2;
class TorqSkidmarks;

// The surface a wheel's grip and skid sounds go by: what it stood on at the last physics step,
// or, in the air, what lies straight below it (the car's own colliders and triggers skipped);
// null over nothing.
Collider* wheelSurface(const WheelCollider& wheel, const Rigidbody* car);

class TorqWheelCollider : public Component {
public:
    Ref<TorqCarControllerV2> carController;
    Ref<Rigidbody> carRigid;
    float startSlipValue = 0.25f;
    Ref<TorqSkidmarks> skidmarks;  // the level's, found on the first frame
    int lastSkidmark = -1;
    Ref<WheelCollider> wheelCollider;
    float wheelSlipAmountSideways = 0;
    float wheelSlipAmountForward = 0;
    PhysicMaterialPtr grassPhysicsMaterial, sandPhysicsMaterial;
    WheelFrictionCurve forwardFrictionCurve, sidewaysFrictionCurve;
    float defForwardStiffness = 0;
    float defSidewaysStiffness = 0;
    float time_ = 0;
    float lasttime_ = 0;

    void onEnable() override;
    void start() override;
    void fixedUpdate() override;

    // The grip change of one step for a surface divider (1 asphalt, 2 sand, 3 grass).
    void applyDivider(int divider, float step);

private:
    void skidMarks(const WheelHit* hit, float step);
    void groundFriction(float step);
    bool defaultsRead_ = false;
};

}  // namespace zel

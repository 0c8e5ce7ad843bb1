/*
 * Gives one wheel its skid marks and its grip for the surface under it. Each physics step reads
 * the ground contact into two slip amounts, which skidMarks uses to extend or end this wheel's
 * strip, and then groundFriction finds the surface and eases the collider's stiffness towards the
 * default divided by that surface's divider. The defaults captured in onEnable are the reference
 * for every such change, so they must be read before any grip is altered.
 */
#include "vehicle/TorqWheelCollider.h"

#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/time/time.h"
#include "vehicle/TorqCarControllerV2.h"
#include "vehicle/TorqDrivetrain.h"
#include "vehicle/TorqSkidmarks.h"

#include <cmath>

namespace zel {

void TorqWheelCollider::onEnable() {
    // The controller and rigid body are looked up on the topmost object of the hierarchy, the
    // wheel collider on this one.
    Transform* root = transform().root();
    carController = root->gameObject().GetComponent<TorqCarControllerV2>();
    carRigid = root->gameObject().GetComponent<Rigidbody>();
    wheelCollider = gameObject().GetComponent<WheelCollider>();
    grassPhysicsMaterial = PhysicMaterial::load("TorqGrassPhysics");
    sandPhysicsMaterial = PhysicMaterial::load("TorqSandPhysics");
    // The wheel's own grip is read once: read again on a later activation it could already be
    // the lowered grip of a grass or sand patch, which would then stick for good.
    if (wheelCollider && !defaultsRead_) {
        forwardFrictionCurve = wheelCollider->forwardFriction;
        sidewaysFrictionCurve = wheelCollider->sidewaysFriction;
        defForwardStiffness = forwardFrictionCurve.stiffness;
        defSidewaysStiffness = sidewaysFrictionCurve.stiffness;
        defaultsRead_ = true;
    }
}

void TorqWheelCollider::start() {
    // Replaces whatever the field held; when nothing is found, skidMarks returns early and grip
    // still works.
    skidmarks = world().findObjectOfType<TorqSkidmarks>();
    if (!skidmarks)
        log::info("wheel '{}': no skid-mark object found in the scene; this wheel draws no skid marks",
                  gameObject().path());
}

void TorqWheelCollider::fixedUpdate() {
    // Also protects groundFriction, which dereferences the collider without a check of its own.
    if (!wheelCollider) return;
    WheelHit hit;
    const bool grounded = wheelCollider->GetGroundHit(hit);
    if (grounded) {
        wheelSlipAmountSideways = std::fabs(hit.sidewaysSlip);
        wheelSlipAmountForward = std::fabs(hit.forwardSlip);
    } else {
        wheelSlipAmountSideways = wheelSlipAmountForward = 0;
    }
    skidMarks(grounded ? &hit : nullptr, Time::deltaTime());
    groundFriction(Time::deltaTime());
}

void TorqWheelCollider::skidMarks(const WheelHit* hit, float step) {
    if (!skidmarks) return;
    const Vector3 v = carRigid ? carRigid->velocity() : vec::zero;
    // The speed condition keeps a wheel spinning on a standing car from laying marks. Sideways
    // slip 0.4 with forward slip 0.6 gives an intensity of 0.2 + 0.24 = 0.44.
    if (hit && (wheelSlipAmountForward > 0.5f || wheelSlipAmountSideways > startSlipValue) && glm::length(v) > 1.f) {
        // A little ahead of the contact, where the wheel is by the time the marks are drawn.
        lastSkidmark = skidmarks->AddSkidMark(hit->point + v * 2.f * step, hit->normal,
                                              wheelSlipAmountSideways * 0.5f + wheelSlipAmountForward / 2.5f,
                                              lastSkidmark);
    } else {
        // Ends the strip, so the next slide is not joined to this one across the gap.
        lastSkidmark = -1;
    }
}

void TorqWheelCollider::applyDivider(int divider, float step) {
    // Zero means no change of grip, and it must not reach the division in nextStiffness.
    if (!wheelCollider || divider <= 0) return;
    // Eases in rather than jumping: from a default of 1 on grass (divider 3), a 0.02 step covers a
    // tenth of the way to 0.333, giving 0.933. Asphalt's divider of 1 brings the default back the
    // same way.
    forwardFrictionCurve.stiffness = torq::nextStiffness(forwardFrictionCurve.stiffness, defForwardStiffness, divider, step);
    sidewaysFrictionCurve.stiffness =
        torq::nextStiffness(sidewaysFrictionCurve.stiffness, defSidewaysStiffness, divider, step);
    wheelCollider->forwardFriction = forwardFrictionCurve;
    wheelCollider->sidewaysFriction = sidewaysFrictionCurve;
}

// Prefers the actual contact; without one, a ray of unlimited length along the wheel's down axis
// finds the surface below, so an airborne wheel already adapts to it. Null when neither finds
// anything.
Collider* wheelSurface(const WheelCollider& wheel, const Rigidbody* car) {
    WheelHit hit;
    if (wheel.GetGroundHit(hit) && hit.collider) return hit.collider;
    RaycastHit below;
    if (!Physics::Raycast(wheel.transform().position(), -wheel.transform().up(), below, Physics::Infinity, car)) return nullptr;
    return below.collider;
}

void TorqWheelCollider::groundFriction(float step) {
    Collider* ground = wheelSurface(*wheelCollider, carRigid.get());
    // With no surface found, the wheel keeps the grip it last had.
    if (!ground) return;
    // No terrain colliders exist in this game, so the surface always comes from the material.
    Collider& c = *ground;
    // Read once: the first read gives the collider its own copy of the material.
    const PhysicMaterialPtr mat = c.material();
    static const std::string none;
    const int divider = torq::surfaceDivider(mat ? mat->name : none, grassPhysicsMaterial ? grassPhysicsMaterial->name : none,
                                             sandPhysicsMaterial ? sandPhysicsMaterial->name : none,
                                             c.gameObject().CompareTag("ContBounds"));
    // Grip stays at its current value here, not the default. Only these steps advance time_, and
    // lasttime_ keeps the total from before the step.
    if (divider == 0) {
        lasttime_ = time_;
        time_ += step;
        return;
    }
    applyDivider(divider, step);
}

ZEL_COMPONENT(TorqWheelCollider, "TorqWheelCollider") {
    t.field("carController", &TorqWheelCollider::carController);
    t.field("carRigid", &TorqWheelCollider::carRigid);
    t.field("startSlipValue", &TorqWheelCollider::startSlipValue);
    t.field("skidmarks", &TorqWheelCollider::skidmarks);
    t.field("lastSkidmark", &TorqWheelCollider::lastSkidmark);
    t.field("wheelCollider", &TorqWheelCollider::wheelCollider);
}

}  // namespace zel

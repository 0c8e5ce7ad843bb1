// What the car shows beyond its motion: slip smoke, sand dust, exhaust and contact sparks; brake,
// reverse and head lights; the wheel models and steering wheel; the leaning chassis; the gauges.
#include "vehicle/TorqCarControllerV2.h"

#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render_components.h"
#include "platform/scene/templates.h"
#include "platform/time/time.h"
#include "platform/ui/rect_transform.h"
#include "vehicle/TorqDashboardInputs.h"

#include <cmath>

namespace zel {

namespace {
// A missing wheel and a wheel off the ground both give 0, so callers see an airborne wheel as one
// that does not slip.
float groundSlip(WheelCollider* wc, bool sideways) {
    WheelHit h;
    if (!wc || !wc->GetGroundHit(h)) return 0;
    return sideways ? h.sidewaysSlip : h.forwardSlip;
}
// Accepts null, since a template copy may hold no particle system, and calls EnableEmission only
// when the state changes, as it is asked repeatedly with the same answer.
void setEmission(ParticleSystem* ps, bool on) {
    if (ps && ps->emissionEnabled != on) ps->EnableEmission(on);
}
}  // namespace

void TorqCarControllerV2::findGauges() {
    if (!dashBoard) return;
    UIInputs = world().findObjectOfType<TorqDashboardInputs>();
    if (!UIInputs) {
        log::error("car '{}': no gauges (TorqDashboardInputs) in the scene; the gauge feed is switched off",
                   gameObject().name());
        dashBoard = false;
        return;
    }
    // Has to run before the needle references are read below.
    UIInputs->resolveNeedles();
    auto objectOf = [](auto& ref) -> GameObject* { return ref ? &ref->gameObject() : nullptr; };
    if (_dashboardType == UIDashboard) {
        RPMNeedle = objectOf(UIInputs->RPMNeedleUI);
        KMHNeedle = objectOf(UIInputs->KMHNeedleUI);
    } else {
        RPMNeedleLume = UIInputs->RPMNeedleLume;
        KMHNeedleLume = UIInputs->KMHNeedleLume;
    }
}

void TorqCarControllerV2::particleSetup() {
    auto copies = [this](const Ref<GameObject>& source, std::vector<Ref<ParticleSystem>>& out) {
        out.clear();
        if (!source) return;
        // Keeps one entry per wheel, an empty one for a missing wheel, because
        // slipParticlesAndExhaust() finds the wheel of a particle system by its index.
        for (auto& wc : allWheelColliders) {
            if (!wc) {
                out.emplace_back();
                continue;
            }
            GameObject& copy = Instantiate(*source, transform().position(), transform().rotation());
            copy.SetActive(true);
            // The search includes inactive children, and emission is turned off at once so that
            // nothing shows until the wheel slips.
            ParticleSystem* ps = copy.GetComponentInChildren<ParticleSystem>(true);
            setEmission(ps, false);
            copy.transform().setParent(&wc->transform());
            // Set after the parenting, so that zero means the wheel collider's own origin and the
            // particles travel with the wheel.
            copy.transform().setLocalPosition(vec::zero);
            out.emplace_back(ps);
        }
    };
    copies(wheelSlipAsphalt, _wheelSlipAsphalt);
    copies(wheelSlipSand, _wheelSlipSand);

    // Builds a fixed pool that sparks() reuses, so a hit creates no objects. The copies hang under
    // allContactParticles, or under the car itself when there is none.
    contactSparkeList.clear();
    if (contactSparkle && maximumContactSparkle > 0) {
        Transform* holder = allContactParticles ? &allContactParticles->transform() : &transform();
        for (int i = 0; i < maximumContactSparkle; ++i) {
            GameObject& copy = Instantiate(*contactSparkle, transform().position(), transform().rotation(), holder);
            copy.SetActive(true);
            ParticleSystem* ps = copy.GetComponentInChildren<ParticleSystem>(true);
            setEmission(ps, false);
            contactSparkeList.emplace_back(ps);
        }
    }
}

void TorqCarControllerV2::lightSetup() {
    // A night level (dim ambient light) starts with the head lights on.
    const Color& a = RenderSettings::current().ambientLight;
    // The weighted sum is the perceived brightness of the colour: a grey of 0.1 gives 0.1 and
    // turns the lights on, a grey of 0.2 gives 0.2 and leaves headLightsOn as it was. It is never
    // turned off here.
    if (0.2126f * a.r + 0.7152f * a.g + 0.0722f * a.b < 0.15f) headLightsOn = true;
}

void TorqCarControllerV2::slipParticlesAndExhaust() {
    auto wheelParticles = [this](std::vector<Ref<ParticleSystem>>& list, GroundMaterial surface) {
        if (list.empty()) return;
        const bool here = _groundMaterial == surface;
        for (size_t i = 0; i < list.size(); ++i) {
            ParticleSystem* ps = list[i].get();
            if (!ps) continue;
            // Switching off on the other surface matters: smoke begun on asphalt would otherwise
            // go on over sand, since the slip rule below is only asked for the matching surface.
            if (!here) {
                setEmission(ps, false);
                continue;
            }
            WheelCollider* wc = i < allWheelColliders.size() ? allWheelColliders[i].get() : nullptr;
            // The present emission state goes into the rule along with both slips and the speed,
            // so the answer can depend on whether particles are already flowing.
            setEmission(ps, torq::slipEmission(ps->emissionEnabled, groundSlip(wc, true), groundSlip(wc, false), speed));
        }
    };
    wheelParticles(_wheelSlipAsphalt, Asphalt);
    wheelParticles(_wheelSlipSand, Sand);
    for (auto& ref : exhaustGas) {
        ParticleSystem* ps = ref.get();
        if (!ps) continue;
        // A negative rate means no exhaust at all and stops emission; zero keeps emission enabled
        // at a rate of 0.
        const float rate = torq::exhaustRate(engineRunning, speed, gasInput);
        setEmission(ps, rate >= 0);
        if (rate >= 0) ps->rateOverTime = rate;
    }
}

void TorqCarControllerV2::lights() {
    const float dt = Time::deltaTime();
    // Stepped before the lamp loops, which both take this level as their input.
    brakeLightInput = torq::brakeLightLevel(brakeLightInput, brakeInput, handbrakeInput, dt);
    // GetKeyDown is true only in the frame of the press, so holding the key toggles once.
    // Computer-driven cars ignore it.
    if (Input::GetKeyDown("l") && !AIController) headLightsOn = !headLightsOn;
    for (auto& l : headLights) {
        if (l && l->enabled() != headLightsOn) l->setEnabled(headLightsOn);
    }
    for (auto& l : reverseLights) {
        // lampLevels() works on a brake and reverse pair; each loop passes its own lamp's present
        // intensity, 0 for the other half, and keeps only its own result.
        if (l) l->intensity = torq::lampLevels({0, l->intensity}, brakeLightInput, reversing, handbrakeInput, dt).reverse;
    }
    for (auto& l : brakeLights) {
        if (l) l->intensity = torq::lampLevels({l->intensity, 0}, brakeLightInput, reversing, handbrakeInput, dt).brake;
    }
}

void TorqCarControllerV2::wheelVisuals() {
    const float dt = Time::deltaTime();
    // The spin is a reference to the wheel's stored angle, so it carries over between frames. One
    // turn per minute is 6 degrees per second: at 600 rpm and a 0.02 s frame the wheel gains 72
    // degrees, and from 300 it goes to 372, kept as 12.
    auto place = [&](WheelCollider* wc, GameObject* model, float& spin, bool front) {
        if (!wc || !model) return;
        const Transform& t = wc->transform();
        // Where the wheel's own suspension holds it: its strut, at the travel its last step found
        // (hanging fully out in the air). The step's ray already found the ground.
        Vector3 at;
        Quaternion wheelPose;
        wc->GetWorldPose(at, wheelPose);
        // Kept within a turn: the same pose, without the precision an ever-growing angle loses.
        spin = std::fmod(spin + wc->rpm() * 6.f * dt, 360.f);
        // Only the position of the queried pose is used; the rotation is built from the stored
        // spin, with the steer angle added for front wheels alone.
        const Quaternion r = t.rotation() * quat::Euler(spin, front ? wc->steerAngle : 0.f, t.rotation().z);
        model->transform().setPositionAndRotation(at, r);
    };
    place(FrontLeftWheelCollider.get(), FrontLeftWheelTransform.get(), _rotationValueFL, true);
    place(FrontRightWheelCollider.get(), FrontRightWheelTransform.get(), _rotationValueFR, true);
    place(RearLeftWheelCollider.get(), RearLeftWheelTransform.get(), _rotationValueRL, false);
    place(RearRightWheelCollider.get(), RearRightWheelTransform.get(), _rotationValueRR, false);
    // Resizing keeps the angles already gathered and starts added wheels at 0.
    if (rotationValueExtra.size() != ExtraRearWheelsCollider.size()) rotationValueExtra.resize(ExtraRearWheelsCollider.size());
    for (size_t i = 0; i < ExtraRearWheelsCollider.size() && i < ExtraRearWheelsTransform.size(); ++i)
        place(ExtraRearWheelsCollider[i].get(), ExtraRearWheelsTransform[i].get(), rotationValueExtra[i], false);
    if (SteeringWheel) {
        const float steer = FrontLeftWheelCollider ? FrontLeftWheelCollider->steerAngle : 0.f;
        // Set in world space, so the car's rotation is multiplied in first. The wheel turns six
        // times the road wheel's angle the other way: 10 degrees of steer gives -60 about z.
        SteeringWheel->transform().setRotation(transform().rotation() * quat::Euler(20, 0, steer * -6.f));
    }
}

void TorqCarControllerV2::chassisLean() {
    if (!chassis || !rigid) return;
    const Vector3 w = rigid->angularVelocity();
    const float yaw = transform().InverseTransformDirection(w).y;
    // Taken along the car's own z axis, so it is negative when rolling backwards and leaves out
    // sideways sliding.
    const float forward = transform().InverseTransformDirection(rigid->velocity()).z;
    torq::Lean lean{verticalLean, horizontalLean};
    torq::leanStep(lean, w.x, yaw, forward, groundSlip(RearRightWheelCollider.get(), true), chassisVerticalLean,
                   chassisHorizontalLean, Time::deltaTime());
    // Stored before the leanShown() test, so the lean goes on developing from frame to frame even
    // while the chassis is left untouched.
    verticalLean = lean.vertical;
    horizontalLean = lean.horizontal;
    if (!torq::leanShown(lean)) return;
    Transform& c = chassis->transform();
    c.setLocalEulerAngles({verticalLean, c.localRotation().y + w.z, horizontalLean});
}

void TorqCarControllerV2::gauges() {
    // The gauges found at start-up can vanish later, so the reference is tested on each call and
    // dashBoard is cleared, as findGauges() does when it finds none.
    if (!UIInputs) {
        log::error("car '{}': the gauges are gone; the gauge feed is switched off", gameObject().name());
        dashBoard = false;
        return;
    }
    TorqDashboardInputs& g = *UIInputs;
    const float flRpm = FrontLeftWheelCollider ? FrontLeftWheelCollider->rpm() : 0.f;
    g.RPM = engineRPM;
    g.KMH = speed;
    g.Gear = torq::gaugeGear(flRpm, currentGear);
    const torq::NeedleFigures f{minimumRPMNeedleAngle, maximumRPMNeedleAngle, minimumKMHNeedleAngle, maximumKMHNeedleAngle};
    RPMNeedleRotation = torq::rpmNeedleAngle(f, engineRPM, minEngineRPM, maxEngineRPM);
    KMHNeedleRotation = torq::kmhNeedleAngle(f, speed, maxspeed);
    // Only the engine needle is smoothed; the speed needle shows its angle directly. Each frame
    // closes a part of the gap: at 0.02 s that is a tenth, so from 20 towards 120 the needle moves
    // to 30.
    smoothedNeedleRotation = mathf::Lerp(smoothedNeedleRotation, RPMNeedleRotation, 5.f * Time::deltaTime());
    // Changes z alone and keeps the needle's other two angles, so a tilted dial stays tilted. The
    // sign is flipped: an angle of 155 becomes -155 about z.
    auto turn = [](const Ref<GameObject>& needle, float angle) {
        if (!needle) return;
        Transform& t = needle->transform();
        const Vector3 e = t.localEulerAngles();
        t.setLocalEulerAngles({e.x, e.y, -angle});
    };
    const bool ui = _dashboardType == UIDashboard;
    turn(ui ? RPMNeedle : RPMNeedleLume, smoothedNeedleRotation);
    turn(ui ? KMHNeedle : KMHNeedleLume, KMHNeedleRotation);
}

void TorqCarControllerV2::sparks(const Collision& c) {
    if (c.contacts.empty()) return;
    for (auto& ref : contactSparkeList) {
        ParticleSystem* ps = ref.get();
        if (!ps) continue;
        if (ps->IsAlive()) break;
        // Moved before Play so that the burst starts at the hit point. Emission has to be enabled
        // as well, because particleSetup() left it off.
        ps->transform().setPosition(c.contacts[0].point);
        ps->EnableEmission(true);
        ps->Play();
    }
}

// The threshold looks at the full relative speed, whatever its direction: (3, 0, 4) has length 5
// and passes the default of 5. dents() then applies a test of its own that includes the contact
// normal, so a hit can sound and spark without denting. With useDamage off only the sound remains.
void TorqCarControllerV2::collisionEffects(const Collision& c) {
    if (glm::length(c.relativeVelocity) < minimumCollisionForce) return;
    playCrashSound(c);
    if (!useDamage) return;
    sparks(c);
    dents(c);
}

}  // namespace zel

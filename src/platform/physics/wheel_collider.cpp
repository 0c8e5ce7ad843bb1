// The wheel model. Per wheel and fixed step dt, with the strut along the wheel object's down
// axis d (up u = −d), strut top P0 = the wheel object's point `center`, radius r, travel S
// (suspensionDistance), spring k, damper c, target t:
//
//   ray from P0 along d, length S + r, skipping the car's own colliders and all triggers;
//   no hit → airborne: no hit reported, slips 0, the wheel spins freely (motor, brake, damping).
//   h = hit distance; compression x = clamp(S + r − h, 0, S); rest point x_t = t·S
//   v = (body point velocity − ground point velocity) at the contact point P, n = hit normal.
//   The normal the wheel works with, n', is n kept within 60° of u (a face seen edge-on, or from
//   behind, cannot turn the strut's push sideways or multiply its closing speed).
//   compression rate ẋ = −(v·n')/(u·n')  (sliding along the ground does not compress the strut),
//   but never faster than the compression (S + r − h, unclamped) has really changed since the
//   last step, nor of the other sign: a kerb or a step in the road met within one step is felt
//   by the spring, not turned into a damper blow.
//   Each wheel stops at most its share of the body (D_u·m, m = the body's wheel count, D_u the
//   effective-mass denominator along the push at P):
//     spring impulse k·(x − x_t)·dt; damper impulse c·ẋ·dt, never more than ẋ/(m·D_u), the
//     impulse that stops the closing; at the bump stop (h < r, still closing) at least that.
//   load N = max(0, spring + damper)/dt, pushed along the strut with its component along the
//   wheel's rolling direction f taken out: a rolling wheel cannot push against the road, so
//   a pitched body is not driven along by its own springs.
//
//   Ground frame: f = steered wheel forward projected on the ground plane (n'); s = n' × f
//   (sideways, to the right). Effective-mass denominators D_f, D_s at P from the body's
//   inverse mass and inertia (computeImpulseDenominator; the ground body's added when it is
//   dynamic), times the number of grounded wheels of the body (they act on the same
//   velocities, each counting on the others for their share). Wheel inertia I = ½·mass·r².
//
//   Friction curve μ(σ) for slip σ ≥ 0: 0 → extremumValue over [0, extremumSlip], straight
//   to asymptoteValue at asymptoteSlip, flat beyond; times stiffness.
//   Sliding: each direction is solved implicitly: with pre-friction slip σ0 and combined
//   denominator K, the slip after the step σ solves  σ0 = σ + K·N·dt·μ(|σ|)·sign(σ)  (smallest
//   root), and the friction impulse is (σ0 − σ)/K. It never reverses the slip.
//     Sideways: σ0 = v·s, K = D_s; impulse −(σ0 − σ)/K along s.
//     Forward: ω' = (ω + dt·motorTorque/I) / (1 + dt·wheelDampingRate/I);
//       locked try (brake on): σ0 = −v·f, K = D_f; held when the brake's angular impulse
//         brakeTorque·dt covers |F·r − I·ω'| (F the friction impulse): then ω = 0;
//       otherwise the brake takes up to brakeTorque·dt/I off |ω'|, then
//         σ0 = ω'·r − v·f, K = D_f + r²/I, F = (σ0 − σ)/K along f, ω = ω' − F·r/I.
//   Standing (static friction): below 0.5 m/s of ground speed at P the tyre grips instead,
//   fully below 0.1 m/s and blended in between. It cancels the slip left after this step's
//   external forces (gravity, forces added to the body), up to the curve's peak times N·dt;
//   sideways, and along f when the brake holds the wheel, it also pulls the strut top back to
//   where it stood (a fifth of the way per step), so a parked car does not creep.
//   Reported slips are the solved σ (m/s); rpm = ω·60/2π; hit force = N.
#include "platform/physics/wheel_collider.h"

#include "platform/core/world.h"
#include "platform/physics/physics_internal.h"
#include "platform/reflect/registry.h"

#include <cmath>

namespace zel {

using namespace phys;

float WheelFrictionCurve::Evaluate(float slip) const {
    const float s = std::fabs(slip);
    float v;
    if (s <= extremumSlip) v = extremumSlip > 1e-6f ? extremumValue * s / extremumSlip : extremumValue;
    else if (s < asymptoteSlip) v = extremumValue + (asymptoteValue - extremumValue) * (s - extremumSlip) / (asymptoteSlip - extremumSlip);
    else v = asymptoteValue;
    return std::max(0.f, v * stiffness);
}

namespace {

// Smallest σ ≥ 0 with σ + A·μ(σ) = S (S ≥ 0), μ the curve (stiffness included).
float solveSlip(float S, float A, const WheelFrictionCurve& c) {
    const float st = std::max(0.f, c.stiffness);
    const float e = std::max(0.f, c.extremumSlip), a = std::max(e, c.asymptoteSlip);
    const float ev = c.extremumValue * st, av = c.asymptoteValue * st;
    if (S <= 0 || A <= 0 || st <= 0) return std::max(S, 0.f);
    if (e > 1e-6f) {
        const float s1 = S / (1 + A * ev / e);
        if (s1 <= e) return s1;
    } else if (S <= A * ev) {
        return 0;
    }
    if (a > e + 1e-6f) {
        const float m2 = (av - ev) / (a - e);
        const float den = 1 + A * m2;
        if (den > 1e-6f) {
            const float s2 = (S - A * ev + A * m2 * e) / den;
            if (s2 >= e && s2 <= a) return s2;
        }
    }
    const float s3 = S - A * av;
    if (s3 >= a) return s3;
    return std::clamp(s3, 0.f, S);
}

float signedSolve(float s0, float A, const WheelFrictionCurve& c) {
    float s = solveSlip(std::fabs(s0), A, c);
    return s0 < 0 ? -s : s;
}

Vector3 pointVelocity(const btRigidBody* b, const Vector3& p) {
    if (!b) return Vector3(0.f);
    return gv(b->getLinearVelocity() + b->getAngularVelocity().cross(bt(p) - b->getCenterOfMassPosition()));
}

}  // namespace

WheelCollider::~WheelCollider() {
    if (physics_) physics_->removeWheel(*this);
}

void WheelCollider::onEnable() { gameObject().world().service<PhysicsWorld>().addWheel(*this); }

void WheelCollider::onDisable() {
    if (physics_) physics_->removeWheel(*this);
    grounded_ = false;
    hit_ = WheelHit{};
}

Rigidbody* WheelCollider::attachedRigidbody() const { return gameObject().GetComponentInParent<Rigidbody>(); }

float WheelCollider::sprungMass() const {
    Rigidbody* rb = attachedRigidbody();
    if (!rb) return 0;
    size_t n = rb->gameObject().GetComponentsInChildren<WheelCollider>().size();
    return n ? rb->mass / static_cast<float>(n) : 0;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded_) {
        hit = WheelHit{};
        return false;
    }
    hit = hit_;
    return true;
}

void WheelCollider::GetWorldPose(Vector3& pos, Quaternion& rot) const {
    const Transform& t = transform();
    const Quaternion base = t.rotation();
    const Vector3 top = t.TransformPoint(center);
    const Vector3 down = base * Vector3(0, -1, 0);
    float travel = suspensionDistance;
    if (grounded_) travel = std::clamp(suspensionDistance - compression_, 0.f, suspensionDistance);
    pos = top + down * travel;
    rot = base * quat::AngleAxis(steerAngle, vec::up) * quat::AngleAxis(spinAngle_, vec::right);
}

void WheelCollider::pushFriction() {
    if (frictionImpulse_ == Vector3(0.f)) return;
    Rigidbody* rb = rb_;
    btRigidBody* body = rb && !rb->isKinematic ? rb->body_ : nullptr;
    if (body) body->applyImpulse(bt(frictionImpulse_), bt(frictionAt_) - body->getCenterOfMassPosition());
    const Body* groundRec = hit_.collider ? static_cast<const Body*>(hit_.collider->body_) : nullptr;
    if (groundRec && groundRec->kind == BodyKind::Dynamic)
        groundRec->rb->applyImpulse(bt(-frictionImpulse_), bt(frictionAt_) - groundRec->rb->getCenterOfMassPosition());
    frictionImpulse_ = Vector3(0.f);
}

namespace {

constexpr float kMaxNormalTilt = 0.5f;     // cos 60°: the most a ground normal may lean off the strut
constexpr float kStickFull = 0.1f;         // m/s of ground speed: static friction in full below
constexpr float kStickNone = 0.5f;         // m/s: and none above
constexpr float kAnchorPull = 0.2f;        // share of the drift from the anchor taken back per step
constexpr float kAnchorMaxSpeed = 0.2f;    // m/s: the most that pull may ask for
constexpr float kAnchorLetGo = 0.05f;      // m: a tyre pushed further has slid; it stands anew

// n kept within the cone of half-angle acos(kMaxNormalTilt) around u.
Vector3 withinStrutCone(const Vector3& n, const Vector3& u) {
    const float c = glm::dot(n, u);
    if (c >= kMaxNormalTilt) return n;
    const Vector3 across = n - u * c;
    const float len = vec::Magnitude(across);
    if (len < 1e-6f) return u;
    return u * kMaxNormalTilt + across * (std::sqrt(1 - kMaxNormalTilt * kMaxNormalTilt) / len);
}

// Velocity the body's point p gains over this step from gravity and the forces already added.
Vector3 externalVelocity(const btRigidBody* b, const Vector3& p, float dt) {
    btVector3 lin = b->getTotalForce() * b->getInvMass() + b->getGravity();
    lin *= b->getLinearFactor();
    const btVector3 ang = (b->getInvInertiaTensorWorld() * b->getTotalTorque()) * b->getAngularFactor();
    return gv((lin + ang.cross(bt(p) - b->getCenterOfMassPosition())) * dt);
}

// The ground body's share of an impulse denominator at p along dir. A body frozen on some axes
// (a block held in place until it is let go) yields only along the others: its figures count
// through its linear and angular factors, as the solver applies them.
float groundYield(const btRigidBody& g, const Vector3& p, const Vector3& dir) {
    const btVector3 lf = g.getLinearFactor(), af = g.getAngularFactor();
    if (lf == btVector3(1, 1, 1) && af == btVector3(1, 1, 1)) return g.computeImpulseDenominator(bt(p), bt(dir));
    const btVector3 n = bt(dir);
    const btVector3 c = (bt(p) - g.getCenterOfMassPosition()).cross(n) * af;
    const btVector3 ln = n * lf;
    return g.getInvMass() * ln.dot(n) + (g.getInvInertiaTensorWorld() * c).dot(c);
}

float curvePeak(const WheelFrictionCurve& c) { return std::max(0.f, std::max(c.extremumValue, c.asymptoteValue) * c.stiffness); }

}  // namespace

void WheelCollider::step(float dt, int share) {
    const float r = std::max(radius, 1e-3f);
    const float S = std::max(suspensionDistance, 0.f);
    const float I = std::max(0.5f * mass * r * r, 1e-4f);
    Rigidbody* rb = rb_;
    btRigidBody* body = rb && !rb->isKinematic ? rb->body_ : nullptr;
    const Transform& t = transform();
    const Quaternion q = t.rotation();
    const Vector3 up = q * vec::up;
    const Vector3 down = -up;
    const Vector3 top = center == Vector3(0.f) ? t.position() : t.position() + q * (t.lossyScale() * center);

    auto freeSpin = [&] {
        float w = (omega_ + dt * motorTorque / I) / (1 + dt * std::max(0.f, wheelDampingRate) / I);
        const float dB = std::max(0.f, brakeTorque) * dt / I;
        w = std::fabs(w) <= dB ? 0.f : w - std::copysign(dB, w);
        omega_ = w;
    };
    auto finish = [&] {
        rpm_ = omega_ * 60.f / (2.f * mathf::PI);
        spinAngle_ = std::fmod(spinAngle_ + omega_ * dt * mathf::Rad2Deg, 360.f);
    };

    RaycastHit h;
    const int mask = Physics::collisionMask(gameObject().layer());
    const bool hit = physics_->raycast(top, down, S + r, mask, QueryTriggerInteraction::Ignore, rb, &h);
    if (!hit) {
        grounded_ = false;
        hit_ = WheelHit{};
        compression_ = reach_ = 0;
        anchored_ = heldLast_ = false;
        freeSpin();
        finish();
        return;
    }
    const bool wasGrounded = grounded_;
    const float lastReach = reach_;
    grounded_ = true;
    reach_ = S + r - h.distance;
    compression_ = std::clamp(reach_, 0.f, S);
    const Vector3 P = h.point;
    const Vector3 n = withinStrutCone(h.normal, up);
    const Body* groundRec = h.collider ? static_cast<const Body*>(h.collider->body_) : nullptr;
    btRigidBody* ground = groundRec && groundRec->kind == BodyKind::Dynamic ? groundRec->rb.get() : nullptr;
    // The ground's own motion counts for slip and compression whether it is pushed (dynamic) or
    // moved by the game (kinematic: its velocity is its motion over the last step).
    const btRigidBody* mover = groundRec && groundRec->kind == BodyKind::Kinematic ? groundRec->rb.get() : ground;

    const Vector3 heading = q * (quat::AngleAxis(steerAngle, vec::up) * vec::forward);
    Vector3 fwd = vec::Normalized(heading - n * glm::dot(heading, n));
    if (fwd == Vector3(0.f)) fwd = vec::Normalized(glm::cross(q * vec::right, n));
    const Vector3 side = glm::cross(n, fwd);

    hit_.point = P;
    hit_.normal = h.normal;
    hit_.forwardDir = fwd;
    hit_.sidewaysDir = side;
    hit_.collider = h.collider;
    if (groundRec && groundRec->kind != BodyKind::Static) anchored_ = false;  // moving ground: no fixed place

    if (body && !body->isActive()) {
        // A resting car stays asleep until something drives it or its ground moves.
        if (motorTorque == 0 && omega_ == 0 && vec::SqrMagnitude(pointVelocity(mover, P)) < 1e-8f) {
            hit_.forwardSlip = hit_.sidewaysSlip = 0;
            finish();
            return;
        }
        body->activate(true);
    }

    const Vector3 v = pointVelocity(body, P) - pointVelocity(mover, P);
    // Compression rate: how fast the strut top nears the ground plane, measured along the strut.
    float closing = -glm::dot(v, n) / glm::dot(up, n);
    if (wasGrounded) {
        const float seen = (reach_ - lastReach) / dt;
        closing = closing * seen <= 0 ? 0.f : std::copysign(std::min(std::fabs(closing), std::fabs(seen)), closing);
    }
    const float xT = mathf::Clamp01(suspensionSpring.targetPosition) * S;

    if (!body) {
        hit_.force = std::max(0.f, suspensionSpring.spring * (compression_ - xT) + suspensionSpring.damper * closing);
        hit_.forwardSlip = hit_.sidewaysSlip = 0;
        freeSpin();
        finish();
        return;
    }
    const btVector3 com = body->getCenterOfMassPosition();
    const Vector3 app = P + up * forceAppPointDistance;
    Vector3 push = up - fwd * glm::dot(up, fwd);
    if (vec::SqrMagnitude(push) < 1e-6f) push = n;
    float D = body->computeImpulseDenominator(bt(P), bt(vec::Normalized(push)));
    if (ground) D += groundYield(*ground, P, vec::Normalized(push));
    D = std::max(D * static_cast<float>(std::max(share, 1)), 1e-9f);

    // Spring and damper as impulses over the step; the damper never more than stops the strut.
    const float stop = std::fabs(closing) / D;
    const float spring = suspensionSpring.spring * (compression_ - xT) * dt;
    float damper = std::clamp(suspensionSpring.damper * closing * dt, -stop, stop);
    if (h.distance < r && closing > 0) damper = std::max(damper, stop);  // bump stop
    const float J = std::max(0.f, spring + damper);
    const float N = J / dt;
    hit_.force = N;

    body->applyImpulse(bt(push * J), bt(app) - com);
    if (ground) ground->applyImpulse(bt(-push * J), bt(app) - ground->getCenterOfMassPosition());
    pendingFriction_ = true;
    load_ = N;
    strutUp_ = up;
    strutTopNow_ = top;
}

void WheelCollider::applyFriction(float dt, int share) {
    if (!pendingFriction_) return;
    pendingFriction_ = false;
    const float r = std::max(radius, 1e-3f);
    const float I = std::max(0.5f * mass * r * r, 1e-4f);
    Rigidbody* rb = rb_;
    btRigidBody* body = rb && !rb->isKinematic ? rb->body_ : nullptr;
    if (!body) return;
    const Vector3 P = hit_.point;
    const Vector3 fwd = hit_.forwardDir, side = hit_.sidewaysDir;
    const Vector3 up = strutUp_;
    const Body* groundRec = hit_.collider ? static_cast<const Body*>(hit_.collider->body_) : nullptr;
    btRigidBody* ground = groundRec && groundRec->kind == BodyKind::Dynamic ? groundRec->rb.get() : nullptr;
    // The ground's own motion counts for slip and compression whether it is pushed (dynamic) or
    // moved by the game (kinematic: its velocity is its motion over the last step).
    const btRigidBody* mover = groundRec && groundRec->kind == BodyKind::Kinematic ? groundRec->rb.get() : ground;
    const float N = load_;
    const Vector3 app = P + up * forceAppPointDistance;
    // Every wheel of the body works from the same velocities (no order bias); each counts on
    // the others doing their share, so together they do not overshoot.
    const float n = static_cast<float>(std::max(share, 1));
    auto denom = [&](const Vector3& dir) {
        float d = body->computeImpulseDenominator(bt(P), bt(dir));
        if (ground) d += groundYield(*ground, P, dir);
        return std::max(d * n, 1e-9f);
    };
    const Vector3 v = pointVelocity(body, P) - pointVelocity(mover, P);

    // Sideways friction, sliding.
    const float sLat0 = glm::dot(v, side);
    const float Ds = denom(side);
    float sLat = signedSolve(sLat0, Ds * N * dt, sidewaysFriction);
    float Jlat = (sLat0 - sLat) / Ds;

    // Forward friction and wheel spin, sliding.
    const float vLong = glm::dot(v, fwd);
    const float Df = denom(fwd);
    float w1 = (omega_ + dt * motorTorque / I) / (1 + dt * std::max(0.f, wheelDampingRate) / I);
    const float Bmax = std::max(0.f, brakeTorque) * dt;
    float F = 0, sLong = 0;
    bool locked = false;
    if (Bmax > 0) {
        const float s0 = -vLong;
        const float s = signedSolve(s0, Df * N * dt, forwardFriction);
        const float Fl = (s0 - s) / Df;
        if (std::fabs(Fl * r - I * w1) <= Bmax) {
            locked = true;
            F = Fl;
            sLong = s;
            omega_ = 0;
        }
    }
    float wBraked = w1;  // spin after the brake, when it does not hold the wheel
    if (Bmax > 0) {
        float dir = std::fabs(w1) > 1e-4f ? w1 : vLong / r;
        const float dB = Bmax / I;
        if (std::fabs(w1) > 1e-4f && std::fabs(w1) <= dB) wBraked = 0;
        else wBraked = w1 - std::copysign(dB, dir);
    }
    const float K = Df + r * r / I;
    if (!locked) {
        const float s0 = wBraked * r - vLong;
        sLong = signedSolve(s0, K * N * dt, forwardFriction);
        F = (s0 - sLong) / K;
        omega_ = wBraked - F * r / I;
    }

    // Standing: static friction, blended in as the ground speed falls.
    const float groundSpeed = vec::Magnitude(v - hit_.normal * glm::dot(v, hit_.normal));
    const float w = mathf::Clamp01((kStickNone - groundSpeed) / (kStickNone - kStickFull));
    if (w > 0) {
        const Vector3 vp = v + externalVelocity(body, P, dt) - (ground ? externalVelocity(ground, P, dt) : Vector3(0.f));
        const bool settled = w >= 1;
        if (!settled || !anchored_) {
            anchored_ = settled;
            anchor_ = strutTopNow_;
            heldLast_ = false;
        }
        Vector3 drift = anchored_ ? strutTopNow_ - anchor_ : Vector3(0.f);
        if (vec::Magnitude(drift) > kAnchorLetGo) {
            anchor_ = strutTopNow_;
            drift = Vector3(0.f);
        }
        auto pullBack = [&](const Vector3& dir) {
            return mathf::Clamp(-kAnchorPull * glm::dot(drift, dir) / dt, -kAnchorMaxSpeed, kAnchorMaxSpeed);
        };
        // Sideways: hold.
        const float limS = curvePeak(sidewaysFriction) * N * dt;
        const float rawS = (pullBack(side) - glm::dot(vp, side)) / Ds;
        const float impS = mathf::Clamp(rawS, -limS, limS);
        if (impS != rawS) anchored_ = false;
        // Forward: held by the brake, or rolling with the ground.
        const float limF = curvePeak(forwardFriction) * N * dt;
        const float vfp = glm::dot(vp, fwd);
        float Fs = 0, ws = 0;
        bool held = false;
        if (Bmax > 0) {
            const float Fh = ((heldLast_ ? pullBack(fwd) : 0.f) - vfp) / Df;
            if (std::fabs(Fh) <= limF && std::fabs(Fh * r - I * w1) <= Bmax) {
                held = true;
                Fs = Fh;
            }
        }
        if (!held) {
            Fs = mathf::Clamp((wBraked * r - vfp) / K, -limF, limF);
            ws = wBraked - Fs * r / I;
            anchor_ += fwd * glm::dot(drift, fwd);  // a rolling wheel stands where it has rolled to
        }
        heldLast_ = held && anchored_;
        const float JlatS = -impS;
        Jlat = mathf::LerpUnclamped(Jlat, JlatS, w);
        F = mathf::LerpUnclamped(F, Fs, w);
        omega_ = mathf::LerpUnclamped(omega_, ws, w);
        sLat *= 1 - w;
        sLong *= 1 - w;
    } else {
        anchored_ = heldLast_ = false;
    }

    frictionImpulse_ = fwd * F - side * Jlat;
    frictionAt_ = app;

    hit_.forwardSlip = sLong;
    hit_.sidewaysSlip = sLat;
    rpm_ = omega_ * 60.f / (2.f * mathf::PI);
    spinAngle_ = std::fmod(spinAngle_ + omega_ * dt * mathf::Rad2Deg, 360.f);
}

ZEL_RECORD(JointSpring, "JointSpring") {
    t.field("spring", &JointSpring::spring).range(0, 1e8);
    t.field("damper", &JointSpring::damper).range(0, 1e7);
    t.field("targetPosition", &JointSpring::targetPosition).range(0, 1);
}

ZEL_RECORD(WheelFrictionCurve, "WheelFrictionCurve") {
    t.field("extremumSlip", &WheelFrictionCurve::extremumSlip);
    t.field("extremumValue", &WheelFrictionCurve::extremumValue);
    t.field("asymptoteSlip", &WheelFrictionCurve::asymptoteSlip);
    t.field("asymptoteValue", &WheelFrictionCurve::asymptoteValue);
    t.field("stiffness", &WheelFrictionCurve::stiffness);
}

ZEL_COMPONENT(WheelCollider, "WheelCollider") {
    t.field("mass", &WheelCollider::mass).range(0.01, 10000);
    t.field("radius", &WheelCollider::radius).range(0.01, 10);
    t.field("wheelDampingRate", &WheelCollider::wheelDampingRate);
    t.field("suspensionDistance", &WheelCollider::suspensionDistance).range(0, 10);
    t.field("forceAppPointDistance", &WheelCollider::forceAppPointDistance);
    t.field("center", &WheelCollider::center);
    t.field("suspensionSpring", &WheelCollider::suspensionSpring);
    t.field("forwardFriction", &WheelCollider::forwardFriction);
    t.field("sidewaysFriction", &WheelCollider::sidewaysFriction);
    t.field("motorTorque", &WheelCollider::motorTorque);
    t.field("brakeTorque", &WheelCollider::brakeTorque);
    t.field("steerAngle", &WheelCollider::steerAngle);
}

}  // namespace zel

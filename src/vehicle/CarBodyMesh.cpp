/*
 * Shapes a whole car from one set of figures: visible body parts, colliders, lamps, camera and
 * wheels. awake calls Rebuild, which can run again at any time, because the helpers look up
 * children and components before creating them and so update the earlier build. Positions are
 * worked out in the car root's frame (x right, y up, z forward) and then carried over to whichever
 * object holds the part. The car controller and its chassis must be there first.
 */
#include "vehicle/CarBodyMesh.h"

#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"
#include "platform/render/render_components.h"
#include "vehicle/TorqCarControllerV2.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zel {

ZEL_COMPONENT(CarBodyMesh, "CarBodyMesh") {
    using C = CarBodyMesh;
    t.field("length", &C::length).range(0.5, 30);
    t.field("width", &C::width).range(0.3, 10);
    t.field("groundClearance", &C::groundClearance);
    t.field("beltHeight", &C::beltHeight);
    t.field("bonnetHeight", &C::bonnetHeight);
    t.field("bootHeight", &C::bootHeight);
    t.field("roofHeight", &C::roofHeight);
    t.field("cabinRear", &C::cabinRear);
    t.field("cabinFront", &C::cabinFront);
    t.field("windscreenRun", &C::windscreenRun);
    t.field("rearWindowRun", &C::rearWindowRun);
    t.field("roofInset", &C::roofInset);
    t.field("wheelRadius", &C::wheelRadius).range(0.05, 3);
    t.field("wheelWidth", &C::wheelWidth).range(0.02, 2);
    t.field("wheelBase", &C::wheelBase).range(0.3, 25);
    t.field("track", &C::track).range(0.3, 10);
    t.field("axleOffset", &C::axleOffset);
    t.field("archGap", &C::archGap);
    t.field("stripe", &C::stripe);
    t.field("stripeWidth", &C::stripeWidth);
    t.field("bodyColor", &C::bodyColor);
    t.field("bodySpecular", &C::bodySpecular);
    t.field("bodyShininess", &C::bodyShininess).range(1, 512);
    t.field("bodyReflection", &C::bodyReflection).range(0, 1);
    t.field("glassColor", &C::glassColor);
    t.field("stripeColor", &C::stripeColor);
    t.field("tyreColor", &C::tyreColor);
    t.field("rimColor", &C::rimColor);
    t.field("headLightColor", &C::headLightColor);
    t.field("tailLightColor", &C::tailLightColor);
    t.field("suspensionLift", &C::suspensionLift);
    t.method("Rebuild", &C::Rebuild);
}

namespace {

// Looks up before creating, so a second Rebuild reuses the object; renaming a part would leave the
// old one behind beside a new one.
GameObject& childNamed(GameObject& parent, const std::string& name) {
    if (Transform* t = parent.transform().find(name)) return t->gameObject();
    return parent.world().createObject(name, &parent.transform(), parent.born());
}

template <typename T>
T& componentOn(GameObject& go) {
    if (T* c = go.GetComponent<T>()) return *c;
    return go.AddComponent<T>();
}

// A mesh child that shares the car root's frame, so car-local vertices land where they belong.
void meshPart(GameObject& holder, Transform& root, const std::string& name, std::shared_ptr<Mesh> mesh,
              const Color& color, bool glowing) {
    // No mesh means this body lacks the part: one left from an earlier build is hidden, and
    // switched on again if the part returns.
    if (!mesh) {
        if (Transform* t = holder.transform().find(name)) t->gameObject().SetActive(false);
        return;
    }
    GameObject& part = childNamed(holder, name);
    part.SetActive(true);
    part.transform().setLocalScale(vec::one);
    // Set in world space, which cancels any lean the holder has at this moment; afterwards the
    // part moves with its holder.
    part.transform().setPositionAndRotation(root.position(), root.rotation());
    componentOn<MeshFilter>(part).setMesh(std::move(mesh));
    MeshRenderer& r = componentOn<MeshRenderer>(part);
    r.setEnabled(true);
    // Starts from a fresh material, so anything beyond colour and glow has to be set again after
    // this call, as Rebuild does for the paint and the shade.
    r.material = Material{};
    r.material.color = color;
    if (glowing) r.material.emission = Color{color.r * 0.8f, color.g * 0.8f, color.b * 0.8f, 1};
}

void cylinderPart(GameObject& pivot, const std::string& name, float radius, float width, const Color& color) {
    GameObject& part = childNamed(pivot, name);
    part.transform().setLocalPosition(vec::zero);
    part.transform().setLocalEulerAngles(Vector3(0, 0, 90));  // the primitive's axis is y; wheels turn about x
    // Takes the primitive as 1 across and 2 tall: radius 0.35 and width 0.24 give a scale of (0.7,
    // 0.12, 0.7).
    part.transform().setLocalScale(Vector3(radius * 2.f, width * 0.5f, radius * 2.f));
    componentOn<MeshFilter>(part).setPrimitive("cylinder");
    MeshRenderer& r = componentOn<MeshRenderer>(part);
    r.material = Material{};
    r.material.color = color;
}

// A soft dark oval on the road under the body: where the quality level draws no shadow map, it
// keeps the car from floating over the road. Dark under the body, fading out just past its edge.
std::shared_ptr<Mesh> groundShadeMesh(float halfWidth, float halfLength) {
    constexpr int kRim = 24;
    constexpr float kInner = 0.78f;  // of the oval, where the fade begins
    std::vector<Vector3> v{Vector3(0, 0, 0)};
    std::vector<Color> c{Color{0, 0, 0, 0.6f}};
    // Vertex order matters to the indices below: 0 is the centre, 1 to 24 the inner ring, 25 to 48
    // the outer. Alpha goes 0.6, 0.5, then 0 at the rim.
    for (float ring : {kInner, 1.f}) {
        for (int i = 0; i < kRim; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / kRim;
            v.emplace_back(std::sin(a) * halfWidth * ring, 0.f, std::cos(a) * halfLength * ring);
            c.push_back(Color{0, 0, 0, ring < 1.f ? 0.5f : 0.f});
        }
    }
    // Triangles facing up: the centre fan, then the band between the rings.
    std::vector<uint32_t> t;
    for (uint32_t i = 0; i < kRim; ++i) {
        // The remainder closes the ring: at i = 23, j is 0, so vertices 24 and 48 join up with 1
        // and 25.
        const uint32_t j = (i + 1) % kRim, in = 1, out = 1 + kRim;
        t.insert(t.end(), {0u, in + i, in + j});
        t.insert(t.end(), {in + i, out + i, out + j, in + i, out + j, in + j});
    }
    auto m = std::make_shared<Mesh>();
    m->name = CarBodyMesh::kGroundShade;
    m->setVertices(std::move(v));
    m->setNormals(std::vector<Vector3>(1 + 2 * kRim, vec::up));
    m->setColors(std::move(c));
    m->setTriangles(std::move(t));
    return m;
}

}  // namespace

void CarBodyMesh::awake() { Rebuild(); }

void CarBodyMesh::Rebuild() {
    // Leaves before touching anything, so a car without these parts keeps its present shape.
    auto* car = gameObject().GetComponent<TorqCarControllerV2>();
    if (!car || !car->chassis) {
        log::warn("car '{}': CarBodyMesh needs the car controller and its chassis", gameObject().name());
        return;
    }
    // Dimensions below come from this checked copy instead of the raw fields, except
    // suspensionLift.
    const CarBodyFigures f = sane();
    Transform& root = transform();
    GameObject& chassis = *car->chassis;

    CarBodyParts parts = buildCarBody(f);
    meshPart(chassis, root, "BodyMesh", parts.paint, bodyColor, false);
    // Has to follow meshPart, which has just replaced the material. Without a paint mesh there may
    // be no such child, hence the test.
    if (Transform* body = parts.paint ? chassis.transform().find("BodyMesh") : nullptr) {
        Material& paint = body->gameObject().GetComponent<MeshRenderer>()->material;
        paint.specular = bodySpecular;
        paint.shininess = bodyShininess;
        paint.reflection = bodyReflection;
    }
    meshPart(chassis, root, "Cabin", parts.glass, glassColor, false);
    meshPart(chassis, root, "HeadLights", parts.headLights, headLightColor, true);
    meshPart(chassis, root, "TailLights", parts.tailLights, tailLightColor, true);
    meshPart(chassis, root, "Stripe", parts.stripe, stripeColor, false);

    // Under the car itself, not the leaning chassis: the road does not lean with the body.
    const bool shadowMaps = QualitySettings::current().shadowResolution > 0;
    // For a car 1.8 wide the oval reaches 1.08 to each side and starts fading at 0.84, just inside
    // the body's edge at 0.9. With shadow maps on, the null mesh hides an oval made earlier.
    meshPart(gameObject(), root, kGroundShade,
             shadowMaps ? nullptr : groundShadeMesh(f.width * 0.6f, f.length * 0.54f), Color{0, 0, 0, 1}, false);
    if (!shadowMaps) {
        // The lookup can't fail here, since meshPart has just made or found the child. The small
        // lift keeps the oval from lying in the same plane as the road.
        Transform& shade = *root.find(kGroundShade);
        shade.setLocalPosition(Vector3(0, 0.04f, 0));
        shade.setLocalRotation(quat::identity());
        shade.gameObject().GetComponent<MeshRenderer>()->material.transparent = true;
    }

    // The colliders sit apart from the chassis, which leans with the body's motion: the hull's
    // box on the car's collider object (tagged "PlayerCollider"), the greenhouse's on a child of
    // it, and a floor pan on the car's own object (tagged "Player") for the triggers that test it.
    auto boxIn = [&](GameObject& on, Vector3 lo, Vector3 hi) {
        BoxCollider& box = componentOn<BoxCollider>(on);
        Vector3 a = on.transform().InverseTransformPoint(root.TransformPoint(lo));
        Vector3 b = on.transform().InverseTransformPoint(root.TransformPoint(hi));
        box.setCenter((a + b) * 0.5f);
        // The corners may swap order in the target's frame, for instance after a half turn, so the
        // size is made positive. The box fits exactly only where the target's axes line up with
        // the car's.
        box.setSize(glm::abs(b - a));
    };
    // The chassis stands in when no direct child carries the tag; otherwise the first tagged child
    // wins.
    GameObject* hull = &chassis;
    for (Transform* t : root.children()) {
        if (t->gameObject().CompareTag("PlayerCollider")) {
            hull = &t->gameObject();
            break;
        }
    }
    const float hw = f.width * 0.5f, hl = f.length * 0.5f;
    boxIn(*hull, Vector3(-hw, f.groundClearance, -hl), Vector3(hw, f.beltHeight, hl));
    GameObject& cabinBox = childNamed(*hull, "CabinCollider");
    cabinBox.setTag("PlayerCollider");
    // Half the roof's width: with hw 0.9 and roofInset 0.15 it is 0.69. Front and rear faces stand
    // halfway along the sloping windows, a compromise between belt line and roof.
    const float wt = hw - 0.06f - f.roofInset;
    boxIn(cabinBox, Vector3(-wt, f.beltHeight, f.cabinRear + f.rearWindowRun * 0.5f),
          Vector3(wt, f.roofHeight, f.cabinFront - f.windscreenRun * 0.5f));
    // A slab 0.2 high, drawn in from the hull's sides and ends so that it stays within the hull's
    // outline.
    boxIn(gameObject(), Vector3(-hw + 0.05f, f.groundClearance, -hl + 0.1f),
          Vector3(hw - 0.05f, f.groundClearance + 0.2f, hl - 0.1f));

    // Lamps, exhausts, the boost flame and the driver's eye where this body has them.
    auto place = [&](const std::string& path, Vector3 at) {
        // A path the car doesn't have is skipped, so lamps, exhausts and cameras are optional.
        if (Transform* t = root.find(path)) t->setPosition(root.TransformPoint(at));
    };
    // Lamps sit 62% of the way up the end face: with the hull from 0.3 to 0.8 there, at 0.61.
    const float frontY = f.hullBottom(hl) + (f.hullTop(hl) - f.hullBottom(hl)) * 0.62f;
    const float rearY = f.hullBottom(-hl) + (f.hullTop(-hl) - f.hullBottom(-hl)) * 0.62f;
    for (float side : {-1.f, 1.f}) {
        const std::string l = side < 0 ? "L" : "R";
        place("Lights/HeadLight" + l, Vector3(side * (hw - 0.31f), frontY, hl + 0.02f));
        place("Lights/BrakeLight" + l, Vector3(side * (hw - 0.31f), rearY, -hl - 0.02f));
        place("Lights/ReverseLight" + l, Vector3(side * (hw - 0.62f), rearY, -hl - 0.02f));
        place("Exhaust" + l, Vector3(side * 0.45f, f.groundClearance + 0.05f, -hl - 0.05f));
    }
    place("BoostFlame", Vector3(0, f.groundClearance + 0.06f, -hl - 0.1f));
    // The eye is left of the centre line, 55% of the way from belt to roof and 0.15 behind the
    // windscreen's top edge.
    place("Cameras/CockpitCamera", Vector3(-f.track * 0.2f, f.beltHeight + (f.roofHeight - f.beltHeight) * 0.55f,
                                           f.cabinFront - f.windscreenRun - 0.15f));

    // Wheels on the axles: colliders a little above the wheel centres, models at them.
    struct Wheel {
        Ref<GameObject>* model;
        Ref<WheelCollider>* collider;
        float side, z;
    };
    // Side is -1 for left and 1 for right. Each row must pair the model and collider of the same
    // corner, as both get their place from it.
    const Wheel wheels[] = {{&car->FrontLeftWheelTransform, &car->FrontLeftWheelCollider, -1, f.frontAxleZ()},
                            {&car->FrontRightWheelTransform, &car->FrontRightWheelCollider, 1, f.frontAxleZ()},
                            {&car->RearLeftWheelTransform, &car->RearLeftWheelCollider, -1, f.rearAxleZ()},
                            {&car->RearRightWheelTransform, &car->RearRightWheelCollider, 1, f.rearAxleZ()}};
    for (const Wheel& w : wheels) {
        // A centre one radius up puts the tyre's lowest point at height 0 in the car's frame.
        const Vector3 centre(w.side * f.track * 0.5f, f.wheelRadius, w.z);
        if (WheelCollider* wc = w.collider->get()) {
            wc->radius = f.wheelRadius;
            wc->transform().setPosition(root.TransformPoint(centre + Vector3(0, suspensionLift, 0)));
        }
        // Model and collider are tested separately, so a wheel with only one of them is still set
        // up.
        if (GameObject* pivot = w.model->get()) {
            pivot->transform().setPosition(root.TransformPoint(centre));
            pivot->transform().setRotation(root.rotation());
            // Tyre and rim are sized in the pivot's local units, so a leftover scale here would
            // distort them.
            pivot->transform().setLocalScale(vec::one);
            // The model's own placeholder shape gives way to a tyre with a rim.
            if (auto* own = pivot->GetComponent<MeshRenderer>()) own->setEnabled(false);
            cylinderPart(*pivot, "Tyre", f.wheelRadius, f.wheelWidth, tyreColor);
            // The extra 0.024 lets the rim stand out 0.012 on each side; at equal width its faces
            // would coincide with the tyre's.
            cylinderPart(*pivot, "Rim", f.wheelRadius * 0.62f, f.wheelWidth + 0.024f, rimColor);
        }
    }
}

}  // namespace zel

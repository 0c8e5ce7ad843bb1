#pragma once
// The geometry of a car body, built from a handful of figures: a lofted hull (boot, belt line,
// bonnet, nose) with wheel arches cut around both axles, a cabin with sloped windscreen and rear
// window that narrows towards the roof, lights front and rear, and an optional stripe over the
// top. Car-local coordinates: x right, y up, z forward, metres, the ground under the car's
// centre at the origin. Flat-shaded (every face has its own vertices), outward-facing.
#include "platform/math/math.h"
#include "platform/render/mesh.h"

#include <memory>

namespace zel {

struct CarBodyFigures {
    float length = 4.2f;
    float width = 1.8f;
    float groundClearance = 0.3f;  // bottom of the hull between the wheels
    float beltHeight = 0.9f;       // top of the hull along the cabin
    float bonnetHeight = 0.8f;     // top of the hull just behind the nose
    float bootHeight = 0.85f;      // top of the hull just ahead of the tail
    float roofHeight = 1.35f;
    float cabinRear = -1.3f;       // z where the rear window meets the belt
    float cabinFront = 0.6f;       // z where the windscreen meets the belt
    float windscreenRun = 0.7f;    // how far back the roof starts behind cabinFront
    float rearWindowRun = 0.4f;    // how far forward the roof starts ahead of cabinRear
    float roofInset = 0.15f;       // the cabin narrows by this much on each side at the roof
    float wheelRadius = 0.35f;
    float wheelWidth = 0.25f;
    float wheelBase = 2.65f;
    float track = 1.6f;            // distance between the left and right wheel centres
    float axleOffset = 0.f;        // z of the point midway between the axles
    float archGap = 0.06f;         // clearance between tyre and arch
    bool stripe = false;
    float stripeWidth = 0.36f;

    // Figures that cannot make a body (roof under the belt, arches through the bonnet, …) are
    // brought back into range; the result is what gets built.
    CarBodyFigures sane() const;
    float frontAxleZ() const { return axleOffset + wheelBase * 0.5f; }
    float rearAxleZ() const { return axleOffset - wheelBase * 0.5f; }
    // Height of the hull's underside at z (raised over the wheels) and of its top.
    float hullBottom(float z) const;
    float hullTop(float z) const;
};

struct CarBodyParts {
    std::shared_ptr<Mesh> paint;      // hull, roof and pillars: the body colour
    std::shared_ptr<Mesh> glass;      // windscreen, side and rear windows
    std::shared_ptr<Mesh> headLights;
    std::shared_ptr<Mesh> tailLights;
    std::shared_ptr<Mesh> stripe;     // null without a stripe
};

CarBodyParts buildCarBody(const CarBodyFigures& figures);

}  // namespace zel

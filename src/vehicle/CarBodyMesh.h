#pragma once
// Dresses a car at load time from the figures set on it in its template: builds the body (hull
// with wheel arches, cabin, lights, stripe) under the car's chassis object, puts the wheel
// colliders and wheel models on the axles with the car's wheel size, gives each wheel model a
// tyre and a rim, and fits the chassis colliders to the body. Placed on the car's root object,
// ahead of the objects it dresses, so everything is in place before their own start-up.
#include "platform/core/component.h"
#include "platform/math/math.h"
#include "vehicle/CarBodyShape.h"

namespace zel {

class CarBodyMesh : public Component, public CarBodyFigures {
public:
    // The soft oval under the car where no shadow map is drawn: road shading, not bodywork.
    static constexpr const char* kGroundShade = "GroundShade";

    Color bodyColor{0.84f, 0.15f, 0.24f, 1};
    // The paint's highlight of the sun (black: none) and its sharpness: a metallic paint has a
    // bright highlight in its own colour.
    Color bodySpecular{0, 0, 0, 1};
    float bodyShininess = 32.f;
    float bodyReflection = 0.f;  // how much of the sky the paint mirrors
    Color glassColor{0.09f, 0.11f, 0.15f, 1};
    Color stripeColor{0.05f, 0.05f, 0.06f, 1};
    Color tyreColor{0.07f, 0.07f, 0.08f, 1};
    Color rimColor{0.82f, 0.83f, 0.86f, 1};
    Color headLightColor{1.f, 0.96f, 0.82f, 1};
    Color tailLightColor{0.85f, 0.08f, 0.08f, 1};
    // Height of the wheel colliders' mounting points above the wheel centres.
    float suspensionLift = 0.1f;

    void awake() override;
    // Builds (again) from the current figures; safe to call on a car that was dressed before.
    void Rebuild();
};

}  // namespace zel

/*
 * Checks a car's figures in a fixed order and throws at the first one that fails, so a caller
 * hears of one fault at a time. The gear tables come first, then the engine, then the wheels,
 * whose positions also give the box the centre of mass is measured against. The car is read and
 * left unchanged.
 */
#include "vehicle/CarSpec.h"

#include "platform/physics/wheel_collider.h"
#include "platform/reflect/field_traits.h"
#include "vehicle/TorqCarControllerV2.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace zel {

namespace car_spec {

// Being noreturn, a call to this also guards the lines after it: code below a failed test does not
// run.
[[noreturn]] void undrivable(const std::string& field, const std::string& why) { throw FieldError(field + ": " + why); }

// The g format drops trailing zeros, so a message reads 0.5 and not 0.500000.
std::string number(double v) { return fmt::format("{:g}", v); }

}  // namespace car_spec

using namespace car_spec;

void checkDrivable(const TorqCarControllerV2& car) {
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    const size_t gears = static_cast<size_t>(std::max(car.totalGears, 0));
    if (car.totalGears < 1) undrivable("totalGears", number(car.totalGears) + ": a car needs at least one gear");
    // Longer tables pass; the entries beyond totalGears are not looked at.
    if (car.gearSpeed.size() < gears)
        undrivable("gearSpeed", "holds " + std::to_string(car.gearSpeed.size()) + " entries, totalGears is " +
                                    std::to_string(gears));
    if (car.engineTorqueCurve.size() < gears)
        undrivable("engineTorqueCurve", "holds " + std::to_string(car.engineTorqueCurve.size()) +
                                            " entries, totalGears is " + std::to_string(gears));
    for (size_t i = 0; i < gears; ++i) {
        const std::string at = "[" + std::to_string(i) + "]";
        const float top = car.gearSpeed[i];
        // Written as "not above 0" so that NaN is refused too, since comparisons with NaN are
        // false.
        if (!(top > 0) || !std::isfinite(top)) undrivable("gearSpeed" + at, number(top) + ": a gear's top speed must be above 0");
        // Equal speeds fail as well: with 40, 80, 80 the third gear is refused.
        if (i > 0 && !(top > car.gearSpeed[i - 1]))
            undrivable("gearSpeed" + at, number(top) + " is not above the gear below it (" + number(car.gearSpeed[i - 1]) + ")");
        const auto& keys = car.engineTorqueCurve[i].keys();
        if (std::none_of(keys.begin(), keys.end(), [](const Keyframe& k) { return k.value > 0; }))
            undrivable("engineTorqueCurve" + at, "gives no torque at any speed");
    }
    if (!(car.engineTorque > 0)) undrivable("engineTorque", number(car.engineTorque) + ": an engine without torque moves no car");
    if (!(car.maxspeed > 0)) undrivable("maxspeed", number(car.maxspeed) + ": the car could never move");
    if (!(car.maxEngineRPM > car.minEngineRPM))
        undrivable("maxEngineRPM", number(car.maxEngineRPM) + " is not above minEngineRPM " + number(car.minEngineRPM));

    const std::pair<const char*, const Ref<WheelCollider>*> wheels[] = {
        {"FrontLeftWheelCollider", &car.FrontLeftWheelCollider},
        {"FrontRightWheelCollider", &car.FrontRightWheelCollider},
        {"RearLeftWheelCollider", &car.RearLeftWheelCollider},
        {"RearRightWheelCollider", &car.RearRightWheelCollider}};
    // The corners of the wheels' box, in the car's own space so that the car's place and heading
    // do not matter.
    Vector3 lo(1e30f), hi(-1e30f);
    for (auto& [name, ref] : wheels) {
        if (!*ref) undrivable(name, "is not set");
        const Vector3 p = car.transform().InverseTransformPoint((*ref)->transform().position());
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    for (size_t i = 0; i < car.ExtraRearWheelsCollider.size(); ++i) {
        if (!car.ExtraRearWheelsCollider[i]) undrivable("ExtraRearWheelsCollider[" + std::to_string(i) + "]", "is not set");
    }
    // Outside the wheels' footprint (or far above or below them) the car tips over at rest.
    if (car.COM) {
        const Vector3 c = car.transform().InverseTransformPoint(car.COM->transform().position());
        // With wheels at z 1.3 and -1.3, a centre of mass at z 1.5 is refused. Height gets 2 units
        // of slack above and below the wheels.
        if (c.x < lo.x || c.x > hi.x || c.z < lo.z || c.z > hi.z || c.y < lo.y - 2.f || c.y > hi.y + 2.f)
            undrivable("COM", fmt::format("the centre of mass at ({:g}, {:g}, {:g}) lies outside the wheels", c.x, c.y, c.z));
    }
}

}  // namespace zel

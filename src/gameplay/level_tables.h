#pragma once
// The per-level tables of the level controller: the five car figures it writes by car and level,
// and the coins a completed level pays. They cover all eleven levels.
#include <optional>
#include <string>

namespace zel {

struct VehicleSpecs {
    float engineTorque, maxspeed, minEngineRPM, maxEngineRPM, brake;
    bool operator==(const VehicleSpecs&) const = default;
};

// The figures for car `car` (garage index) in the level named `level`; none where the car keeps
// its template's own figures.
std::optional<VehicleSpecs> vehicleSpecsFor(int car, const std::string& level);

// Coins paid for completing the level named `level` (0 for a name outside the table).
int levelReward(const std::string& level);

}  // namespace zel

#pragma once
// What the level controller writes by level: the five car figures by car and level, and the
// coins a completed level pays. Both are looked up in the levels table (data/level_table.h):
// a level's reward, and which set of figures it gives the cars (its "specs").
#include <optional>
#include <string>

namespace zel {

struct VehicleSpecs {
    float engineTorque, maxspeed, minEngineRPM, maxEngineRPM, brake;
    bool operator==(const VehicleSpecs&) const = default;
};

// The figures for car `car` (garage index) in the level named `level`; none where the car keeps
// its template's own figures. A name outside the levels table is treated as a "later" level.
std::optional<VehicleSpecs> vehicleSpecsFor(int car, const std::string& level);

// Coins paid for completing the level named `level` (0 for a name outside the table).
int levelReward(const std::string& level);

}  // namespace zel

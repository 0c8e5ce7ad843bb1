/*
 * Both lookups start from the levels table entry found by name and differ only in what they read
 * from it: its specs or its reward. Nothing is kept between calls.
 */
#include "gameplay/level_tables.h"

#include "data/level_table.h"

namespace zel {

std::optional<VehicleSpecs> vehicleSpecsFor(int car, const std::string& level) {
    static const VehicleSpecs common{2500, 110, 1000, 8000, 3000};
    const LevelEntry* entry = findLevel(level);
    // For an unknown name, car 0 therefore gets 1200 torque and 80 maxspeed, and car 2 gets no
    // figures.
    const LevelCarSpecs specs = entry ? entry->specs : LevelCarSpecs::Later;
    switch (car) {
        case 0:
            if (specs == LevelCarSpecs::First) return VehicleSpecs{800, 60, 1000, 6000, 2000};
            return VehicleSpecs{1200, 80, 1000, 6000, 2000};
        case 2:
            if (specs == LevelCarSpecs::Later) return std::nullopt;
            return common;
        case 1: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
            return common;
        default:
            return std::nullopt;
    }
}

int levelReward(const std::string& level) {
    const LevelEntry* entry = findLevel(level);
    return entry ? entry->reward : 0;
}

}  // namespace zel

/*
 * Looks up fixed balancing figures by car index and scene name. Level names are matched exactly,
 * so a renamed scene drops to the fallback results.
 */
#include "gameplay/level_tables.h"

#include <map>

namespace zel {

std::optional<VehicleSpecs> vehicleSpecsFor(int car, const std::string& level) {
    static const VehicleSpecs common{2500, 110, 1000, 8000, 3000};
    switch (car) {
        case 0:
            // Car 0 has weaker figures in Level1 alone; any other name, even an unknown one, gets
            // the second set.
            if (level == "Level1") return VehicleSpecs{800, 60, 1000, 6000, 2000};
            return VehicleSpecs{1200, 80, 1000, 6000, 2000};
        case 1:
            return common;
        case 2:
            // Car 2 takes the common figures in Level1 to Level6; "Level7" matches nothing and
            // returns no figures.
            for (int i = 1; i <= 6; ++i) {
                if (level == "Level" + std::to_string(i)) return common;
            }
            return std::nullopt;
        case 3: case 4: case 5: case 6: case 7: case 8: case 9:
            return common;
        default:
            return std::nullopt;
    }
}

int levelReward(const std::string& level) {
    static const std::map<std::string, int> coins = {
        {"Level1", 10000}, {"Level2", 15000}, {"Level3", 20000},  {"Level4", 22000},
        {"Level5", 24000}, {"Level6", 25000}, {"Level7", 23000},  {"Level8", 25000},
        {"Level9", 30000}, {"Level10", 35000}, {"Level11", 40000}};
    auto it = coins.find(level);
    // A reward of 0 therefore means an unlisted name, as each listed level pays something.
    return it == coins.end() ? 0 : it->second;
}

}  // namespace zel

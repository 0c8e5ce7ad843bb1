#pragma once
// Draws the gauges of a TorqDashboardInputs in the GUI pass: a rev counter and a speedometer at
// the bottom centre of the screen, their needles turned as the car turned the needle objects,
// with the rpm, the speed and the gear as numbers refreshed every 0.04 s. Positions are in
// pixels of a 1280 × 720 screen, scaled with the screen height and kept about the screen's
// vertical centre line on other aspects.
#include "platform/core/component.h"
#include "platform/math/math.h"

#include <string>

namespace zel {

class TorqDashboardInputs;

class TorqDashboardDisplay : public Component {
public:
    Ref<TorqDashboardInputs> inputs;  // the one on this object when not set
    Vector2 rpmDialCenter{545, 640};  // from the top-left corner
    Vector2 kmhDialCenter{735, 640};
    float dialRadius = 72;

    // The labels as last refreshed.
    std::string kmhText, gearText;

    void start() override;
    void onGUI() override;
    void refreshLabels();

private:
    void dial(float scale, Vector2 centre, float needleDegrees, float fromDeg, float toDeg, const std::string& big,
              const std::string& small);
};

}  // namespace zel

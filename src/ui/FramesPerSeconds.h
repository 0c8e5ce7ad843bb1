#pragma once
// A frame-rate read-out in the GUI pass: the smoothed frame time with its rate, and the frames
// counted in each half second (doubled to a per-second figure).
#include "platform/core/component.h"
#include "platform/gui/gui.h"

#include <string>

namespace zel {

class FramesPerSeconds : public Component {
public:
    static constexpr float fpsMeasurePeriod = 0.5f;

    std::string FPSText;
    float deltaTime = 0;
    int m_FpsAccumulator = 0;
    float m_FpsNextPeriod = 0;
    int m_CurrentFps = 0;
    std::string m_fps;
    GuiStyle FPS_Text;

    void start() override;
    void update() override;
    void onGUI() override;
};

}  // namespace zel

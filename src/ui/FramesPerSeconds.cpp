/*
 * Keeps two independent frame-rate figures and draws both as labels. update() computes them and
 * leaves them as strings, which onGUI() only draws in the style that start() prepared.
 */
#include "ui/FramesPerSeconds.h"

#include "platform/reflect/registry.h"
#include "platform/time/time.h"

#include <fmt/format.h>

namespace zel {

void FramesPerSeconds::start() {
    FPS_Text = GuiStyle{};
    FPS_Text.fontSize = 25;
    m_FpsNextPeriod = Time::realtimeSinceStartup() + fpsMeasurePeriod;
}

void FramesPerSeconds::update() {
    // The frame's real length: the game's time scale (0 while paused) would read as an endless rate.
    deltaTime += (Time::unscaledDeltaTime() - deltaTime) * 0.1f;
    // The text stays empty until a frame with a real length has been seen, which also avoids
    // dividing by zero.
    FPSText = deltaTime > 0 ? fmt::format("{:.1f} ms ({:.0f} FPS)", deltaTime * 1000.f, 1.f / deltaTime) : std::string();
    ++m_FpsAccumulator;
    if (Time::realtimeSinceStartup() > m_FpsNextPeriod) {
        // 30 frames counted in 0.5 s give 60; fractions are dropped.
        m_CurrentFps = static_cast<int>(static_cast<float>(m_FpsAccumulator) / fpsMeasurePeriod);
        m_FpsAccumulator = 0;
        // Steps on from the old deadline, not from now, so a late frame does not shift later
        // periods.
        m_FpsNextPeriod += fpsMeasurePeriod;
        m_fps = std::to_string(m_CurrentFps);
    }
}

void FramesPerSeconds::onGUI() {
    GUI::Label({100, 100, 150, 100}, FPSText, &FPS_Text);
    GUI::Label({100, 400, 150, 100}, m_fps, &FPS_Text);
}

ZEL_COMPONENT(FramesPerSeconds, "FramesPerSeconds") {}

}  // namespace zel

#include "vehicle/TorqDashboardDisplay.h"

#include "platform/core/game_object.h"
#include "platform/core/screen.h"
#include "platform/gui/gui.h"
#include "platform/reflect/registry.h"
#include "vehicle/TorqDashboardInputs.h"

#include <cmath>

namespace zel {

namespace {
// A needle object's turn as a clockwise angle on screen (the car writes Euler z = −angle).
float needleAngle(const Ref<GameObject>& needle) {
    if (!needle) return 0;
    return -mathf::DeltaAngle(0.f, needle->transform().localEulerAngles().z);
}
}  // namespace

void TorqDashboardDisplay::start() {
    if (!inputs) inputs = gameObject().GetComponent<TorqDashboardInputs>();
    InvokeRepeating("refreshLabels", 0.f, 0.04f);
}

void TorqDashboardDisplay::refreshLabels() {
    if (!inputs) return;
    kmhText = std::to_string(static_cast<long>(std::lround(inputs->KMH)));
    gearText = inputs->Gear < 0 ? "R" : std::to_string(static_cast<long>(std::lround(inputs->Gear)) + 1);
}

void TorqDashboardDisplay::dial(float scale, Vector2 c, float needleDegrees, float fromDeg, float toDeg,
                                const std::string& big, const std::string& small) {
    GuiSystem& gui = GUI::get();
    const float r = dialRadius * scale;
    const Color saved = gui.color;
    const GuiSystem::Matrix m = gui.matrix();
    // The dial, its rim, the ticks along the sweep and the needle over them; ticks and needle
    // point left before they are turned.
    gui.color = Color{0.66f, 0.7f, 0.8f, 0.9f};
    gui.DrawTexture({c.x - r - 3 * scale, c.y - r - 3 * scale, 2 * r + 6 * scale, 2 * r + 6 * scale}, "ui/circle");
    gui.color = Color{0.078f, 0.102f, 0.18f, 0.92f};
    gui.DrawTexture({c.x - r, c.y - r, 2 * r, 2 * r}, "ui/circle");
    gui.color = Color{0.66f, 0.7f, 0.8f, 1};
    for (int i = 0; i <= 8; ++i) {
        gui.setMatrix(m);
        gui.RotateAroundPivot(fromDeg + (toDeg - fromDeg) * static_cast<float>(i) / 8.f, c);
        gui.DrawTexture({c.x - r * 0.9f, c.y - 1.5f * scale, r * 0.16f, 3 * scale}, "");
    }
    gui.setMatrix(m);
    gui.RotateAroundPivot(needleDegrees, c);
    gui.color = Color{0.84f, 0.27f, 0.27f, 1};
    gui.DrawTexture({c.x - r * 0.8f, c.y - 2 * scale, r * 0.8f, 4 * scale}, "");
    gui.setMatrix(m);
    gui.color = Color{0.96f, 0.965f, 0.984f, 1};
    gui.DrawTexture({c.x - 6 * scale, c.y - 6 * scale, 12 * scale, 12 * scale}, "ui/circle");
    gui.setMatrix(m);
    gui.color = Color{0.96f, 0.965f, 0.984f, 1};
    GuiStyle bigStyle, smallStyle;
    bigStyle.fontSize = static_cast<int>(std::lround(30 * scale));
    smallStyle.fontSize = static_cast<int>(std::lround(18 * scale));
    smallStyle.textColor = Color{0.66f, 0.7f, 0.8f, 1};
    bigStyle.centred = smallStyle.centred = true;
    gui.Label({c.x - r * 0.6f, c.y + r * 0.1f, r * 1.2f, r * 0.45f}, big, &bigStyle);
    gui.Label({c.x - r * 0.6f, c.y + r * 0.5f, r * 1.2f, r * 0.35f}, small, &smallStyle);
    gui.color = saved;
}

void TorqDashboardDisplay::onGUI() {
    if (!inputs) return;
    // Sizes follow the screen height; across, the dials keep their distance from the centre line,
    // so they stay at the bottom centre on any aspect, as the canvas lays out the rest of the HUD.
    const float scale = static_cast<float>(Screen::height()) / 720.f;
    const float middle = static_cast<float>(Screen::width()) * 0.5f;
    auto place = [&](Vector2 reference) { return Vector2{middle + (reference.x - 640.f) * scale, reference.y * scale}; };
    // The rev counter's needle tells the revs; its face carries the gear, the one figure a driver
    // reads from it. The speedometer reads out the speed with its unit.
    dial(scale, place(rpmDialCenter), needleAngle(inputs->_UIType == TorqDashboardInputs::UI ? inputs->RPMNeedle : inputs->RPMNeedleLume),
         20, 160, gearText, "gear");
    dial(scale, place(kmhDialCenter), needleAngle(inputs->_UIType == TorqDashboardInputs::UI ? inputs->KMHNeedle : inputs->KMHNeedleLume),
         -25, 155, kmhText, "km/h");
}

ZEL_COMPONENT(TorqDashboardDisplay, "TorqDashboardDisplay") {
    using C = TorqDashboardDisplay;
    t.field("inputs", &C::inputs);
    t.field("rpmDialCenter", &C::rpmDialCenter);
    t.field("kmhDialCenter", &C::kmhDialCenter);
    t.field("dialRadius", &C::dialRadius);
    t.method("refreshLabels", &C::refreshLabels);
}

}  // namespace zel

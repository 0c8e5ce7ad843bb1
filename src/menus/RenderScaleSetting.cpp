/*
 * Moves one scale value between the store, QualitySettings, the slider and its label. A start-up
 * hook applies what stored() reads, so start() takes the current scale from QualitySettings and
 * not from the store. A change by the player goes through setRenderScale, which snaps it, shows
 * it, and applies and saves it only when it differs from the scale in force.
 */
#include "menus/RenderScaleSetting.h"

#include "data/prefs_keys.h"
#include "platform/app/app.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/render/render_components.h"
#include "platform/store/prefs.h"

#include <cmath>
#include <string>

namespace zel {

ZEL_COMPONENT(RenderScaleSetting, "RenderScaleSetting") {
    t.field("slider", &RenderScaleSetting::slider);
    t.field("valueLabel", &RenderScaleSetting::valueLabel);
    t.method("setRenderScale", &RenderScaleSetting::setRenderScale);
}

namespace {

[[maybe_unused]] const bool applied = (App::addStartupHook([](const Options&) {
    QualitySettings::SetRenderScale(RenderScaleSetting::stored());
}), true);

// Rounds to the nearest step and then clamps: 0.73 is 14.6 steps, so 15, so 0.75, while 0.2 is
// raised to the minimum. NaN would pass through both calls, so callers check for it first.
float snapped(float scale) {
    const float s = std::round(scale / RenderScaleSetting::kStep) * RenderScaleSetting::kStep;
    return std::clamp(s, QualitySettings::kRenderScaleMin, 1.f);
}

}  // namespace

float RenderScaleSetting::stored() {
    const Prefs& prefs = Prefs::instance();
    if (!prefs.HasKey(prefs_keys::RenderScale)) return 1.f;
    // If the NaN default comes back, the check below catches it and 1 is used.
    const float v = prefs.GetFloat(prefs_keys::RenderScale, std::nanf(""));
    if (!std::isfinite(v) || v < QualitySettings::kRenderScaleMin || v > 1.f) {
        log::warn("settings store: RenderScale = {} is outside 0.5 .. 1; using {}", v, std::isfinite(v) ? snapped(v) : 1.f);
        return std::isfinite(v) ? snapped(v) : 1.f;
    }
    return v;
}

void RenderScaleSetting::start() {
    const float scale = QualitySettings::GetRenderScale();
    if (ui::Slider* s = slider.get()) {
        s->setMinValue(QualitySettings::kRenderScaleMin);
        s->setMaxValue(1.f);
        s->setValueWithoutNotify(scale);
    }
    show(scale);
}

void RenderScaleSetting::setRenderScale(float scale) {
    if (!std::isfinite(scale)) return;
    const float s = snapped(scale);
    if (ui::Slider* sl = slider.get(); sl && sl->value() != s) sl->setValueWithoutNotify(s);
    show(s);
    // Drag movement within one step ends here: 0.74 and 0.76 both snap to 0.75, so the second is
    // neither applied nor written.
    if (s == QualitySettings::GetRenderScale()) return;
    QualitySettings::SetRenderScale(s);
    Prefs::instance().SetFloat(prefs_keys::RenderScale, s);
}

void RenderScaleSetting::show(float scale) {
    if (ui::Text* t = valueLabel.get()) t->text = std::to_string(static_cast<int>(std::lround(scale * 100.f))) + " %";
}

}  // namespace zel

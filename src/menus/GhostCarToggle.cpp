/*
 * Keeps an integer preference and two scene objects in step. start() sets the objects from the
 * stored value, while ghost() stores the new value and switches both itself, so a click needs no
 * second read.
 */
#include "menus/GhostCarToggle.h"

#include "data/prefs_keys.h"
#include "menus/menu_support.h"
#include "platform/reflect/registry.h"
#include "platform/store/prefs.h"

namespace zel {

ZEL_COMPONENT(GhostCarToggle, "GhostCarToggle") {
    t.field("on", &GhostCarToggle::on);
    t.field("off", &GhostCarToggle::off);
    t.method("ghost", &GhostCarToggle::ghost);
}

// Any nonzero stored value counts as on.
bool GhostCarToggle::enabledSetting() { return Prefs::instance().GetInt(prefs_keys::GhostCar, 1) != 0; }

namespace {
void show(const Ref<GameObject>& go, bool shown) {
    if (GameObject* g = go.get()) g->SetActive(shown);
}
}  // namespace

void GhostCarToggle::start() {
    const bool enabled = enabledSetting();
    show(on, enabled);
    show(off, !enabled);
}

void GhostCarToggle::ghost(bool status) {
    Prefs::instance().SetInt(prefs_keys::GhostCar, status ? 1 : 0);
    show(on, status);
    show(off, !status);
    buttonSound();
}

}  // namespace zel

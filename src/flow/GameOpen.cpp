/*
 * Updates the stored open counter once per start, using the presence of its key to tell a first
 * launch.
 */
#include "flow/GameOpen.h"

#include "data/prefs_keys.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/store/prefs.h"

namespace zel {

ZEL_COMPONENT(GameOpen, "GameOpen") { t.field("Counter", &GameOpen::Counter); }

void GameOpen::start() {
    Prefs& prefs = Prefs::instance();
    using namespace prefs_keys;
    // Must run before the increment below, which would create the key. On a first launch the count
    // goes from 0 to 1.
    if (!prefs.HasKey(GameOpenCounter)) {
        prefs.SetFloat(GameOpenCounter, 0.f);
        prefs.SetFloat(LevelCompleteCount, 0.f);
        prefs.SetFloat(LevelFailCount, 0.f);
        FirstTime = true;
    } else {
        FirstTime = false;
    }
    prefs.SetFloat(GameOpenCounter, prefs.GetFloat(GameOpenCounter) + 1.f);
    Counter = prefs.GetFloat(GameOpenCounter);
    log::info("LevelCompleteCount: {}", prefs.GetFloat(LevelCompleteCount));
    log::info("LevelFailCount: {}", prefs.GetFloat(LevelFailCount));
}

}  // namespace zel

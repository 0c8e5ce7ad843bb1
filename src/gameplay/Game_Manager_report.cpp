// The run report's "game" section: what the level controller and the countdown are doing, so a
// scenario can check every state of a level headless.
#include "data/data_utility.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/Timer.h"
#include "gameplay/level_support.h"
#include "garage/Store_Manager.h"
#include "platform/app/report.h"
#include "platform/audio/audio_source.h"
#include "platform/time/time.h"
#include "platform/ui/text.h"

namespace zel {

// Reads the controller through its static instance and returns no value when there is none, so a
// scene without a level gives no half-filled section.
ZEL_REPORT_SECTION("game") {
    Game_Manager* gm = Game_Manager::instance.get();
    if (!gm) return std::nullopt;
    nlohmann::json j;
    j["level"] = level::sceneName();
    j["current_Status"] = Game_Manager::statusName(gm->current_Status);
    j["reset_chance"] = gm->reset_chance;
    j["repositionChance"] = gm->repositionChance;
    j["isRespawn"] = gm->isRespawn;
    j["isCount_Down"] = gm->isCount_Down;
    j["isTimeBased"] = gm->isTimeBased;
    // 1 is normal play, 0.2 the slow motion at a level's end or during the reposition offer, 0 a
    // pause or the final freeze.
    j["time_scale"] = Time::timeScale();
    j["vehicle_control_number"] = gm->vehicle_control_number;
    j["car_index"] = Store_Manager::current_vehicle_no;
    // Without a car the key stays present and holds null.
    j["car"] = gm->current_car ? nlohmann::json(gm->current_car->name()) : nlohmann::json(nullptr);
    // The dialogs shown, by object name, in a fixed order.
    nlohmann::json open = nlohmann::json::array();
    for (const Ref<GameObject>* d : {&gm->gamePlayDialogue, &gm->pauseDialogue, &gm->completeDialogue, &gm->failedDialogue,
                                     &gm->_levelComplete, &gm->_levelFail, &gm->FreeCoins_Dialogue, &gm->respawnDialogue,
                                     &gm->repositionDialogue, &gm->loading_panel}) {
        // Tests the whole hierarchy, so a dialog that is switched on under a hidden parent is not
        // listed.
        if (GameObject* g = d->get(); g && g->activeInHierarchy()) open.push_back(g->name());
    }
    j["dialogs"] = std::move(open);
    // Untimed levels get no "timer" key even if a Timer exists. The remaining time is in seconds:
    // 1 minute and 30 seconds give 90. A missing camera reports pitch 1.
    if (Timer* t = Timer::timer_instance.get(); t && gm->isTimeBased) {
        j["timer"] = {{"minutes", t->minutes},
                      {"seconds", t->seconds},
                      {"remaining", t->minutes * 60 + t->seconds},
                      {"text", t->timer_text ? t->timer_text->text : std::string()},
                      {"pitch", t->main_camera ? t->main_camera->pitch : 1.f}};
    }
    // The key is left out, not set to 0, when there is no store.
    if (data_utility* store = data_utility::instance.get()) j["coins"] = store->total_cash;
    return j;
}

}  // namespace zel

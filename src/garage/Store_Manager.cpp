// The garage: browsing the line-up, the statistics sliders, Start, coins for a video, the back
// key and the run report's "garage" section. The "not enough coins" panel is never opened (every
// car is owned from the start; see Store_Manager.h). --car N: car_option.cpp.
#include "garage/Store_Manager.h"

#include "data/data_utility.h"
#include "gameplay/Game_Manager.h"
#include "menus/menu_support.h"
#include "platform/app/report.h"
#include "platform/log/log.h"
#include "platform/os/os.h"
#include "platform/reflect/registry.h"
#include "platform/scene/scene_manager.h"
#include "services/AdsManager.h"
#include "vehicle/CarName.h"

namespace zel {

// The strings are the names scene data uses; "start" maps to start_ because start() is already the
// component's own method. show_cash and start_loading are also handed to Invoke by these same
// strings, so a rename has to change both places.
ZEL_COMPONENT(Store_Manager, "Store_Manager") {
    t.field("all_vehicles", &Store_Manager::all_vehicles);
    t.field("current_vehicle", &Store_Manager::current_vehicle);
    t.field("next", &Store_Manager::next);
    t.field("previous", &Store_Manager::previous);
    t.field("start", &Store_Manager::start_);
    t.field("rewarded_dialogue", &Store_Manager::rewarded_dialogue);
    t.field("notEnough_cashPanel", &Store_Manager::notEnough_cashPanel);
    t.field("loading_panel", &Store_Manager::loading_panel);
    t.field("store_Panel", &Store_Manager::store_Panel);
    t.field("total_cash", &Store_Manager::total_cash);
    t.field("sc2D", &Store_Manager::sc2D);
    t.field("total_vehicles", &Store_Manager::total_vehicles);
    t.field("speed_slider", &Store_Manager::speed_slider);
    t.field("brake_slider", &Store_Manager::brake_slider);
    t.field("engine_torque", &Store_Manager::engine_torque);
    t.field("car_name", &Store_Manager::car_name);
    t.field("loading_text_1", &Store_Manager::loading_text_1);
    t.field("loading_text_2", &Store_Manager::loading_text_2);
    t.field("loading_text", &Store_Manager::loading_text);
    t.field("UICam", &Store_Manager::UICam);
    t.field("MainCam", &Store_Manager::MainCam);
    t.field("nextbtn", &Store_Manager::nextbtn);
    t.field("previousbtn", &Store_Manager::previousbtn);
    t.method("next_button", &Store_Manager::next_button);
    t.method("previous_button", &Store_Manager::previous_button);
    t.method("Start_level", &Store_Manager::Start_level);
    t.method("back", &Store_Manager::back);
    t.method("add_cash", &Store_Manager::add_cash);
    t.method("watch_rewardedVideo_forcash", &Store_Manager::watch_rewardedVideo_forcash);
    t.method("close_rewarded_dialogue", &Store_Manager::close_rewarded_dialogue);
    t.method("close_notEnough_cashPanel", &Store_Manager::close_notEnough_cashPanel);
    t.method("grant_reward", &Store_Manager::grant_reward);
    t.method("check_Available_Car", &Store_Manager::check_Available_Car);
    t.method("switch_vehicle", &Store_Manager::switch_vehicle);
    t.method("show_cash", &Store_Manager::show_cash);
    t.method("clear_loading_text", &Store_Manager::clear_loading_text);
    t.method("start_loading", &Store_Manager::start_loading);
    t.method("show_ads_int", &Store_Manager::show_ads_int);
    t.method("loadingVideo_text", &Store_Manager::loadingVideo_text);
}

// Row i belongs to car i, in the order speed, brake, torque: car 0 shows 0.4, 0.35 and 0.5.
// check_Available_Car copies the row to the sliders, so the rows must stay in the order of
// all_vehicles.
const Store_Manager::Stats Store_Manager::kStats[kLineUp] = {
    {0.4f, 0.35f, 0.5f},  {0.5f, 0.4f, 0.6f},   {0.6f, 0.5f, 0.65f}, {0.65f, 0.6f, 0.7f},  {0.7f, 0.7f, 0.75f},
    {0.75f, 0.7f, 0.78f}, {0.78f, 0.75f, 0.8f}, {0.8f, 0.8f, 0.87f}, {0.85f, 0.85f, 0.9f}, {0.9f, 0.95f, 0.97f}};

namespace {

// Fetched anew at each use and null when there is no progress store; callers test it and go on
// without saving.
data_utility* garageStore() { return data_utility::instance.get(); }

// The ownership flag of garage car i (0 … 9); the store's OrangeCar has no place in the line-up.
int* ownership(data_utility& d, int i) {
    // The pointers lead into the store passed in, so writing through one changes that store. Their
    // order is the garage index, the same as in kStats: index 4 is hammerGrey.
    int* flags[Store_Manager::kLineUp] = {&d.redCar,     &d.yellowCar,   &d.greenCar,  &d.blueCar,   &d.hammerGrey,
                                          &d.hammerGreen, &d.goldenCar, &d.whiteCar, &d.RedCarNew, &d.BlueCarNew};
    // Index -1 or 10 gives null instead of reading past the array.
    return i >= 0 && i < Store_Manager::kLineUp ? flags[i] : nullptr;
}

}  // namespace

// Runs before start(), which relies on both the count and a checked index. The count comes from
// the scene's car list, replacing any value the field held. The progress store's car wins over the
// process-wide index, which is used only when there is no store.
void Store_Manager::awake() {
    total_vehicles = static_cast<int>(all_vehicles.size());
    const int stored = garageStore() ? garageStore()->current_vehicle : current_vehicle_no;
    if (stored < 0 || stored >= total_vehicles) {
        // A damaged or foreign save must not index past the line-up.
        log::warn("stored car {} is not in the garage's line-up of {}; showing car 0", stored, total_vehicles);
        // With ten cars a stored 12 ends up here. With an empty list even 0 does, so index 0 does
        // not prove that a car exists and later code checks the range again.
        current_vehicle_no = 0;
    } else {
        current_vehicle_no = stored;
    }
    os::setScreenAwake(true);
}

// The event is sent first and its errors are swallowed, so a failing event log cannot keep the
// garage from opening. After that the chosen car is switched on, its figures are filled in and the
// camera gets its target.
void Store_Manager::start() {
    try {
        logEvent("scene_3_store");
    } catch (const std::exception&) {
    }
    // The report section at the end of this file finds the garage through this reference.
    st_manager = this;
    isStoreVideo = true;
    if (current_vehicle_no >= 0 && current_vehicle_no < total_vehicles) {
        current_vehicle = all_vehicles[static_cast<size_t>(current_vehicle_no)];
        if (GameObject* car = current_vehicle.get()) car->SetActive(true);
    }
    check_Available_Car();
    Invoke("show_cash", 0.2f);
    loading_text = loading_text_1;
    switch_vehicle();
}

// The coin label is rewritten every frame, so it follows a change to the purse whoever made it.
void Store_Manager::update() {
    show_cash();
    if (backKeyPressed()) back();
}

// While a banner ad is shown, both cameras' rectangles start at y 0.14 instead of 0. The value is
// set again on each fixed step, so it follows the banner as it comes and goes; no ads facade
// counts as no banner.
void Store_Manager::fixedUpdate() {
    const AdsManager* ads = AdsManager::Instance.get();
    const float y = ads && ads->isBannerAdShown() ? 0.14f : 0.f;
    for (const Ref<Camera>& c : {UICam, MainCam}) {
        if (Camera* cam = c.get()) cam->rect = {0.f, y, 1.f, 1.f};
    }
}

// Does more than check: it records an owned car as the player's choice, fills the sliders and the
// name label, and writes the progress store. Callers set current_vehicle_no first, since
// everything here is derived from it.
void Store_Manager::check_Available_Car() {
    const int i = current_vehicle_no;
    data_utility* d = garageStore();
    if (i >= 0 && i < kLineUp) {
        // The result of ownership() needs no null test here, because the range check above matches
        // its own. A car whose flag is not 1 leaves the Start button and the stored choice as they
        // were, though its statistics are still shown.
        if (d && *ownership(*d, i) == 1) {
            button_status(start_, true);
            d->current_vehicle = i;
        }
        statistics_val(speed_slider, kStats[i].speed);
        statistics_val(brake_slider, kStats[i].brake);
        statistics_val(engine_torque, kStats[i].torque);
    }
    if (ui::Text* label = car_name.get()) {
        // This range is total_vehicles, not kLineUp, because it indexes the scene's list, which
        // may be shorter than the table. A missing car or one without a CarName blanks the label
        // rather than leaving the previous car's name.
        const GameObject* car = i >= 0 && i < total_vehicles ? all_vehicles[static_cast<size_t>(i)].get() : nullptr;
        const CarName* name = car ? car->GetComponent<CarName>() : nullptr;
        label->setText(name ? name->title : "");
    }
    if (d) {
        // The save has to come before the load, which would otherwise bring back the record from
        // before this change.
        d->save_data();
        d->load_file();
    }
}

void Store_Manager::statistics_val(const Ref<ui::Slider>& slider, float value) {
    if (ui::Slider* s = slider.get()) s->setValue(value);
}

// An empty reference is logged instead of followed; wasAssigned tells a reference whose object was
// destroyed from one that was never set.
void Store_Manager::button_status(const Ref<GameObject>& obj, bool status) {
    if (GameObject* go = obj.get()) go->SetActive(status);
    else log::error("{} Not Found!", obj.wasAssigned() ? "a destroyed object" : "button");
}

// The selection is stored and the sliders updated before the camera is looked at, so browsing
// still works in a scene without one. Only the target is set here; the camera glides there in its
// own updates.
void Store_Manager::switch_vehicle() {
    check_Available_Car();
    SmoothCamera2D* cam = sc2D.get();
    if (!cam || current_vehicle_no < 0 || current_vehicle_no >= total_vehicles) return;
    if (GameObject* car = all_vehicles[static_cast<size_t>(current_vehicle_no)].get()) cam->target = car;
}

void Store_Manager::next_button() {
    if (total_vehicles <= 0) return;
    // Wraps at the end: with ten cars, 4 goes to 5 and 9 goes to 0.
    current_vehicle_no = current_vehicle_no + 1 >= total_vehicles ? 0 : current_vehicle_no + 1;
    switch_vehicle();
    buttonSound();
}

void Store_Manager::previous_button() {
    // Without this, an empty line-up would turn index 0 into -1 below.
    if (total_vehicles <= 0) return;
    // Wraps at the front: with ten cars, 0 goes to 9.
    current_vehicle_no = current_vehicle_no - 1 < 0 ? total_vehicles - 1 : current_vehicle_no - 1;
    switch_vehicle();
    buttonSound();
}

// The loading panel goes up at once and the level is requested 3 seconds later. The active panel
// is also what makes back() ignore the back key during that wait.
void Store_Manager::Start_level() {
    if (GameObject* p = loading_panel.get()) p->SetActive(true);
    Invoke("start_loading", 3.f);
    showAdsOnce = false;
    buttonSound();
}

void Store_Manager::start_loading() {
    // The default is written to the shared selection itself, so the event below and later readers
    // see "Level1" too.
    if (selected_level.empty()) selected_level = "Level1";
    SceneManager::get().LoadScene(selected_level);
    if (AdsManager* ads = AdsManager::Instance.get()) ads->HideRectBannerAd();
    // The scene has already been requested at this point, so a failure in the event log costs only
    // the events.
    try {
        logEvent(selected_level);
        logEvent("car_selected" + std::to_string(current_vehicle_no));
    } catch (const std::exception& e) {
        log::info("This {}", e.what());
    }
}

// One press undoes one thing: the video dialog first, then the cash panel, and only with neither
// open does it leave for the menu.
void Store_Manager::back() {
    if (rewarded_dialogue && rewarded_dialogue->activeInHierarchy()) {
        close_rewarded_dialogue();
    } else if (notEnough_cashPanel && notEnough_cashPanel->activeSelf()) {
        close_notEnough_cashPanel();
    } else if (loading_panel && loading_panel->activeSelf()) {
        // a load is under way
    } else {
        // Besides covering the screen, the active panel sends a second press into the empty branch
        // above, so the menu is not requested twice.
        if (GameObject* p = loading_panel.get()) p->SetActive(true);
        SceneManager::get().LoadScene("Menu");
        Game_Manager::isLevelShow = true;
        buttonSound();
    }
}

void Store_Manager::add_cash() {
    if (GameObject* d = rewarded_dialogue.get()) d->SetActive(true);
    buttonSound();
}

// Any running loading text is stopped first. The reward type is set before the ad is requested, so
// it is already in place however soon the ad ends.
void Store_Manager::watch_rewardedVideo_forcash() {
    clear_loading_text();
    logEvent(sceneEvent("videoshow_", "_for_freecoins"));
    if (data_utility* d = garageStore()) d->RewardType = "freecoins";
    if (AdsManager* ads = AdsManager::Instance.get()) ads->ShowRewardedVideoAd();
}

void Store_Manager::close_rewarded_dialogue() {
    // Ends a running loadingVideo_text, which would otherwise go on writing to the label of a
    // closed dialog.
    StopAllRoutines();
    if (GameObject* d = rewarded_dialogue.get()) d->SetActive(false);
    buttonSound();
}

void Store_Manager::close_notEnough_cashPanel() {
    if (GameObject* p = notEnough_cashPanel.get()) p->SetActive(false);
    buttonSound();
}

// Adds 1000 coins and saves them straight away, then closes the dialog with its usual click.
// Without a progress store no coins are added, but the dialog still closes.
void Store_Manager::grant_reward() {
    if (data_utility* d = garageStore()) {
        d->total_cash += 1000;
        d->save_data();
        d->load_file();
    }
    show_cash();
    close_rewarded_dialogue();
}

void Store_Manager::show_cash() {
    if (ui::Text* t = total_cash.get()) t->text = formatCoins(garageStore() ? garageStore()->total_cash : 0);
    else log::info("total_cash Not Found");
}

void Store_Manager::clear_loading_text() {
    // Stopped before clearing, or a routine still running could write its text again on its next
    // step.
    StopAllRoutines();
    if (ui::Text* t = loading_text.get()) t->text.clear();
}

// Animates the wait for a video on whichever of the two labels is visible, falling back to the
// second. Steps 1 to 36 show moving dots, step 37 reports that no video came, that message stays
// until step 50 clears it, and step 51 ends the routine.
Routine Store_Manager::loadingVideo_text() {
    loading_text = loading_text_1 && loading_text_1->gameObject().activeInHierarchy() ? loading_text_1 : loading_text_2;
    for (int n = 1;; ++n) {
        // Read again on each step, because the label may be destroyed during the wait; the count
        // goes on without it, so the routine still ends.
        ui::Text* t = loading_text.get();
        if (n > 50) {
            clear_loading_text();
            co_return;
        }
        if (t) {
            if (n == 37) t->text = "Video Not Found!";
            else if (n == 50) t->text.clear();
            else if (n < 37 && (n - 1) % 3 == 0) {
                static const char* const kDots[4] = {"Loading", "Loading.", "Loading..", "Loading..."};
                // The text changes every third step: step 1 gives "Loading", 4 one dot, 10 three
                // dots, and 13 starts over, as 12 / 3 = 4 and 4 % 4 = 0.
                t->text = kDots[((n - 1) / 3) % 4];
            }
        }
        co_await wait::seconds(0);
    }
}

// The garage while its scene is loaded: the car on show, its sliders and the open dialogs.
ZEL_REPORT_SECTION("garage") {
    Store_Manager* g = Store_Manager::st_manager.get();
    if (!g) return std::nullopt;
    // A missing slider is reported as null, so it can be told from one standing at 0.
    auto slider = [](const Ref<ui::Slider>& s) { return s ? nlohmann::json(s->value()) : nlohmann::json(); };
    auto active = [](const Ref<GameObject>& o) { return o && o->activeInHierarchy(); };
    nlohmann::json out{{"current_vehicle_no", Store_Manager::current_vehicle_no},
                       {"total_vehicles", g->total_vehicles},
                       {"car_name", g->car_name ? g->car_name->text : std::string()},
                       {"selected_level", Store_Manager::selected_level},
                       {"sliders", {slider(g->speed_slider), slider(g->brake_slider), slider(g->engine_torque)}},
                       {"start_shown", active(g->start_)},
                       {"rewarded_dialogue", active(g->rewarded_dialogue)},
                       {"notEnough_cashPanel", active(g->notEnough_cashPanel)},
                       {"loading", active(g->loading_panel)},
                       {"coin_label", g->total_cash ? nlohmann::json(g->total_cash->text) : nlohmann::json()}};
    // The camera entry is left out when there is no camera; its position beside the target's name
    // shows where a glide has got to.
    if (SmoothCamera2D* cam = g->sc2D.get()) {
        const Vector3 p = cam->transform().position();
        out["camera"] = {{"position", {p.x, p.y, p.z}},
                         {"target", cam->target ? nlohmann::json(cam->target->name()) : nlohmann::json()}};
    }
    return out;
}

}  // namespace zel

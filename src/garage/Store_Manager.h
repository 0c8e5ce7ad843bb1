#pragma once
// The garage: one car of the line-up of ten on show at a time (the preview camera glides to it;
// every car stands at its own place), browsing with wrap-around, the car's three statistics on
// sliders under its name, Start (the picked level with this car, 3 s later), coins for a video, and back to
// the menu's level selection.
//
// Its process-wide flags live for the whole process; the garage itself arrives with its scene.
// A stored car index outside the line-up (a damaged or foreign save) opens the garage on car 0.
#include "garage/SmoothCamera2D.h"
#include "platform/core/component.h"
#include "platform/render/camera.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

#include <string>
#include <vector>

namespace zel {

class Store_Manager : public Component {
public:
    // The statistics shown for cars 0 … 9 (slider values).
    struct Stats {
        float speed, brake, torque;
    };
    static constexpr int kLineUp = 10;
    static const Stats kStats[kLineUp];

    static inline Ref<Store_Manager> st_manager;
    // The level picked on the level screen; empty when none was picked ("Level1" is started then).
    static inline std::string selected_level;
    // The car shown in the garage, 0 … 9: which car a level spawns.
    static inline int current_vehicle_no = 0;
    static inline bool showAdsOnce = true;
    static inline bool isStoreVideo = false;

    std::vector<Ref<GameObject>> all_vehicles;
    Ref<GameObject> current_vehicle;
    Ref<GameObject> next, previous;
    Ref<GameObject> start_;  // the Start button ("start" in scene files)
    Ref<GameObject> rewarded_dialogue;
    // Nothing opens it: every car of the line-up is owned from the start (the progress store's
    // ownership flags all start at 1, and the garage sells nothing), so no purchase can fall
    // short. It is kept, with its close button and its place in the back key's order, as the
    // scene has it (assets/scenes/Store.json, "NotEnoughCash").
    Ref<GameObject> notEnough_cashPanel;
    Ref<GameObject> loading_panel;
    Ref<GameObject> store_Panel;
    Ref<ui::Text> total_cash;
    Ref<SmoothCamera2D> sc2D;
    int total_vehicles = 0;
    Ref<ui::Slider> speed_slider, brake_slider, engine_torque;
    Ref<ui::Text> car_name;  // the shown car's name (its CarName), above its statistics
    Ref<ui::Text> loading_text_1, loading_text_2, loading_text;
    Ref<Camera> UICam, MainCam;
    bool nextbtn = false, previousbtn = false;

    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;

    void next_button();
    void previous_button();
    void Start_level();
    void back();
    void add_cash();
    void watch_rewardedVideo_forcash();
    void close_rewarded_dialogue();
    void close_notEnough_cashPanel();
    void grant_reward();
    void check_Available_Car();
    void switch_vehicle();
    void statistics_val(const Ref<ui::Slider>& slider, float value);
    void button_status(const Ref<GameObject>& obj, bool status);
    void show_cash();
    void clear_loading_text();
    void start_loading();
    void show_ads_int() {}
    Routine loadingVideo_text();
};

}  // namespace zel

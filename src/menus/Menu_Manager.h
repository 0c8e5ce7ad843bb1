#pragma once
// The main menu scene's controller: which panel shows when the scene opens (the main menu, or
// the level selection on the way back from a level), the slide animations between panels with
// the button gate that holds while they run, the back key, the settings (sound, music,
// graphics quality, privacy policy, the Controls panel), the quit dialog, the free-coins offer, the store links,
// the coin label, and both cameras kept above a banner.
//
// The three animated panels each carry an Animation with one clip: "menu" on the main menu
// panel, "levels" on the level dialog, "quit_panel" on the quit dialog; their lengths are the
// clips' own.
#include "platform/core/component.h"
#include "platform/render/camera.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/text.h"

#include <string>

namespace zel {

class Menu_Manager : public Component {
public:
    static inline Ref<Menu_Manager> instance;

    // Store pages and the text handed to the share sheet.
    static constexpr const char* kStoreUrl = "market://details?id=com.tovrin.zelvaro";
    static constexpr const char* kMoreGamesUrl = "market://search?q=pub:Tovrin";
    static constexpr const char* kShareTitle = "Zelvaro";

    bool isEscape = false;
    Ref<GameObject> menu;
    Ref<GameObject> quitDialogue;
    Ref<GameObject> levelsDialogue;
    Ref<GameObject> settingDialogue;
    Ref<GameObject> settingBar;
    Ref<GameObject> loading_panel;
    Ref<GameObject> free_Coins;
    Ref<GameObject> privacyPolicy;
    Ref<GameObject> controlsDialogue;  // the Controls panel, opened from the settings (ControlsPanel.h)
    Ref<GameObject> soundOn, soundOff;
    Ref<GameObject> musicOn, musicOff;
    Ref<GameObject> car;
    Ref<ui::Dropdown> quality_dropdown;
    int current_quality_value = 0;
    bool isClickable = false;
    Ref<Camera> UICam, MainCam;
    Ref<GameObject> StrtLoading;
    Ref<ui::Text> total_cash;

    void start() override;
    void update() override;
    void fixedUpdate() override;

    // Buttons.
    void play();
    void setting();
    void backToMenu();
    void noButton();
    void yesButton();
    void sound(bool status);
    void music(bool status);
    void quality_Setting();
    void Rate_us();
    void more();
    void share();
    void shareLink();
    void show_FreeCoins_Panel();
    void Close_FreeCoins_Panel();
    void WatchVideo_GetCoins();
    void OPen_PrivacyPolicy();
    void Close_PrivacyPolicy();
    // The Controls panel takes the settings' place while it is open; the back key closes it.
    void Open_Controls();
    void Close_Controls();
    void WithDraw_PrivacyPolicy();
    void Open_PrivacyPolicy_URL();

    // Steps reached by delayed calls by name.
    void isClickable_setTrue() { isClickable = true; }
    void isClickable_setFalse() { isClickable = false; }
    void enable_menu() { menu_animation(true); }
    void disable_menu();
    void enable_levels() { levels_animation(true); }
    void disable_levels();
    void enable_quit() { quit_animation(true); }
    void disable_quit();
    void menu_animation(bool isFWD);
    void levels_animation(bool isFWD);
    void quit_animation(bool isFWD);

    // Hooks that show and hide no advert.
    void HideBannerAd() {}
    void Show_QuitAd() {}
    void show_NativeLarge() {}
    void hide_NativeLarge() {}

    // Seconds of the clip `clip` on `panel` (0 without one).
    static float clipLength(const Ref<GameObject>& panel, const std::string& clip);

private:
    void animate(const Ref<GameObject>& panel, const char* clip, const char* disableMethod, bool forward);
    void onPauseKey();
};

}  // namespace zel

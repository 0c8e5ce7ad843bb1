// The main menu: which panel opens with the scene, the slide animations and their click gate,
// the settings (sound, music, quality, privacy), the quit and free-coins panels, the back key,
// the store links and the run report's "menu" section. The level list itself: Level_Screen.cpp
// (its tiles: LevelTiles.cpp).
#include "menus/Menu_Manager.h"

#include "audio/PlaySound.h"
#include "data/data_utility.h"
#include "data/prefs_keys.h"
#include "flow/GameOpen.h"
#include "gameplay/Game_Manager.h"
#include "menus/menu_support.h"
#include "platform/anim/animation.h"
#include "platform/app/report.h"
#include "platform/log/log.h"
#include "platform/os/os.h"
#include "platform/reflect/registry.h"
#include "platform/render/render_components.h"
#include "platform/scene/config.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/prefs.h"
#include "platform/time/time.h"
#include "services/AdsManager.h"

namespace zel {

// The names passed to Invoke() in this file, such as "enable_levels" or "disable_quit", match the
// ones registered here. Rename a method in both places, or its delayed call no longer has a
// matching name.
ZEL_COMPONENT(Menu_Manager, "Menu_Manager") {
    t.field("isEscape", &Menu_Manager::isEscape);
    t.field("menu", &Menu_Manager::menu);
    t.field("quitDialogue", &Menu_Manager::quitDialogue);
    t.field("levelsDialogue", &Menu_Manager::levelsDialogue);
    t.field("settingDialogue", &Menu_Manager::settingDialogue);
    t.field("settingBar", &Menu_Manager::settingBar);
    t.field("loading_panel", &Menu_Manager::loading_panel);
    t.field("free_Coins", &Menu_Manager::free_Coins);
    t.field("privacyPolicy", &Menu_Manager::privacyPolicy);
    t.field("controlsDialogue", &Menu_Manager::controlsDialogue);
    t.field("soundOn", &Menu_Manager::soundOn);
    t.field("soundOff", &Menu_Manager::soundOff);
    t.field("musicOn", &Menu_Manager::musicOn);
    t.field("musicOff", &Menu_Manager::musicOff);
    t.field("car", &Menu_Manager::car);
    t.field("quality_dropdown", &Menu_Manager::quality_dropdown);
    t.field("current_quality_value", &Menu_Manager::current_quality_value);
    t.field("isClickable", &Menu_Manager::isClickable);
    t.field("UICam", &Menu_Manager::UICam);
    t.field("MainCam", &Menu_Manager::MainCam);
    t.field("StrtLoading", &Menu_Manager::StrtLoading);
    t.field("total_cash", &Menu_Manager::total_cash);
    t.method("play", &Menu_Manager::play);
    t.method("setting", &Menu_Manager::setting);
    t.method("backToMenu", &Menu_Manager::backToMenu);
    t.method("noButton", &Menu_Manager::noButton);
    t.method("yesButton", &Menu_Manager::yesButton);
    t.method("sound", &Menu_Manager::sound);
    t.method("music", &Menu_Manager::music);
    t.method("quality_Setting", &Menu_Manager::quality_Setting);
    t.method("Rate_us", &Menu_Manager::Rate_us);
    t.method("more", &Menu_Manager::more);
    t.method("share", &Menu_Manager::share);
    t.method("shareLink", &Menu_Manager::shareLink);
    t.method("show_FreeCoins_Panel", &Menu_Manager::show_FreeCoins_Panel);
    t.method("Close_FreeCoins_Panel", &Menu_Manager::Close_FreeCoins_Panel);
    t.method("WatchVideo_GetCoins", &Menu_Manager::WatchVideo_GetCoins);
    t.method("OPen_PrivacyPolicy", &Menu_Manager::OPen_PrivacyPolicy);
    t.method("Close_PrivacyPolicy", &Menu_Manager::Close_PrivacyPolicy);
    t.method("Open_Controls", &Menu_Manager::Open_Controls);
    t.method("Close_Controls", &Menu_Manager::Close_Controls);
    t.method("WithDraw_PrivacyPolicy", &Menu_Manager::WithDraw_PrivacyPolicy);
    t.method("Open_PrivacyPolicy_URL", &Menu_Manager::Open_PrivacyPolicy_URL);
    t.method("isClickable_setTrue", &Menu_Manager::isClickable_setTrue);
    t.method("isClickable_setFalse", &Menu_Manager::isClickable_setFalse);
    t.method("enable_menu", &Menu_Manager::enable_menu);
    t.method("disable_menu", &Menu_Manager::disable_menu);
    t.method("enable_levels", &Menu_Manager::enable_levels);
    t.method("disable_levels", &Menu_Manager::disable_levels);
    t.method("enable_quit", &Menu_Manager::enable_quit);
    t.method("disable_quit", &Menu_Manager::disable_quit);
    t.method("menu_animation", &Menu_Manager::menu_animation);
    t.method("levels_animation", &Menu_Manager::levels_animation);
    t.method("quit_animation", &Menu_Manager::quit_animation);
    t.method("HideBannerAd", &Menu_Manager::HideBannerAd);
    t.method("Show_QuitAd", &Menu_Manager::Show_QuitAd);
    t.method("show_NativeLarge", &Menu_Manager::show_NativeLarge);
    t.method("hide_NativeLarge", &Menu_Manager::hide_NativeLarge);
}

namespace {

void menuShow(const Ref<GameObject>& go, bool on) {
    if (GameObject* g = go.get()) g->SetActive(on);
}
// Reads the object's own switch and ignores its parents; a null reference counts as not shown.
bool menuShown(const Ref<GameObject>& go) { return go && go->activeSelf(); }

data_utility* menuStore() { return data_utility::instance.get(); }

// Writes the store and reads it straight back, so callers set their field first and then call
// this. Does nothing without a store.
void menuSave() {
    if (data_utility* d = menuStore()) {
        d->save_data();
        d->load_file();
    }
}

// Turns a switch pair (on/off objects) to the stored value; other values leave both.
void menuSwitch(int value, const Ref<GameObject>& on, const Ref<GameObject>& off) {
    if (value == 1) {
        menuShow(on, true);
        menuShow(off, false);
    } else if (value == 0) {
        menuShow(on, false);
        menuShow(off, true);
    }
}

}  // namespace

// Gives 0 when the panel, its Animation or the clip is missing. Callers use the result as the
// delay before the next panel, which agrees with animate(): it also switches without a wait when
// there is no clip.
float Menu_Manager::clipLength(const Ref<GameObject>& panel, const std::string& clip) {
    GameObject* p = panel.get();
    Animation* a = p ? p->GetComponent<Animation>() : nullptr;
    AnimationState* s = a ? a->state(clip) : nullptr;
    return s ? s->length() : 0.f;
}

// Sets the opening state from two sources: the store gives the sound and music switches, and
// Game_Manager::isLevelShow picks between the level list and the main menu. The time scale is put
// back to 1 because a scene left while paused or slowed would otherwise still affect the menu's
// delays and clips.
void Menu_Manager::start() {
    logEvent(Game_Manager::isLevelShow ? "scene_2_level" : "scene_1_mainmenu");
    instance = this;
    Time::setTimeScale(1.f);
    isEscape = false;
    if (data_utility* d = menuStore()) {
        menuSwitch(d->music, musicOn, musicOff);
        menuSwitch(d->sound, soundOn, soundOff);
    }
    if (Game_Manager::isLevelShow) {
        menuShow(levelsDialogue, true);
        menuShow(menu, false);
        buttonSound();
    } else {
        menuShow(menu, true);
        menuShow(levelsDialogue, false);
        menuShow(settingDialogue, false);
        menuShow(quitDialogue, false);
    }
    // Applied only when the engine is not at level 0 (current_quality_value is 0 here).
    if (current_quality_value != QualitySettings::GetQualityLevel()) {
        // Without a store the engine's present level is used, so the engine stays as it is and
        // only the menu's copy and the dropdown catch up.
        const int stored = menuStore() ? menuStore()->quality_value : QualitySettings::GetQualityLevel();
        QualitySettings::SetQualityLevel(stored);
        current_quality_value = stored;
        // Set without the change notification, because this value comes from the store or the
        // engine and is not a new choice to be saved.
        if (ui::Dropdown* dd = quality_dropdown.get()) dd->setValueWithoutNotify(stored);
    }
    // isClickable is the gate shared by the back key and several buttons. Here it is due to open
    // one second after the scene starts.
    Invoke("isClickable_setTrue", 1.f);
    os::setScreenAwake(true);
}

void Menu_Manager::update() {
    // The back key counts only with the gate open and no loading panel in sight, so it cannot
    // start a second slide while one holds the gate shut.
    if (backKeyPressed() && !(loading_panel && loading_panel->activeInHierarchy()) && isClickable) onPauseKey();
    // Refreshed every frame, so a change of the balance shows without anyone notifying the menu; 0
    // stands in when there is no store.
    if (ui::Text* t = total_cash.get()) t->text = formatCoins(menuStore() ? menuStore()->total_cash : 0);
}

// Handles the back key as a toggle on isEscape. On the first press the checks run in order and
// only the first shown panel reacts. Branches that close a panel put isEscape back to false, while
// the one that leads to the quit dialogue leaves it true, so the next press slides that dialogue
// away.
void Menu_Manager::onPauseKey() {
    const bool was = isEscape;
    isEscape = !was;
    if (!was) {
        if (menuShown(free_Coins)) {
            Close_FreeCoins_Panel();
            isEscape = false;
        } else if (menuShown(controlsDialogue)) {
            Close_Controls();
            isEscape = false;
        } else if (menuShown(levelsDialogue)) {
            // The gate shuts before the slide starts and reopens by a timer of 1.9 seconds, which
            // does not depend on the clip's length. A clip made longer than that would let clicks
            // through while it still plays.
            isClickable = false;
            Invoke("isClickable_setTrue", 1.9f);
            levels_animation(false);
            // Waits for the length of the outgoing clip, the same delay after which
            // levels_animation(false) hides the list, so the menu does not come in over a list
            // still sliding out.
            Invoke("enable_menu", clipLength(levelsDialogue, "levels"));
            isEscape = false;
        } else if (menuShown(settingDialogue)) {
            menuShow(settingDialogue, false);
            menuShow(menu, true);
            isEscape = false;
        } else if (!menuShown(privacyPolicy)) {
            // Reached when none of the panels above is shown, which is taken to mean that the main
            // menu is up: it slides out, and the quit dialogue follows once the clip has run.
            isClickable = false;
            Invoke("isClickable_setTrue", 1.9f);
            menu_animation(false);
            Invoke("enable_quit", clipLength(menu, "menu"));
            Invoke("Show_QuitAd", 1.2f);
            show_NativeLarge();
        }
        buttonSound();
        return;
    }
    if (menuShown(privacyPolicy)) return;
    isClickable = false;
    Invoke("isClickable_setTrue", 1.9f);
    // The dialogue is hidden by disable_quit() when its reversed clip ends, and that method also
    // starts the menu's slide.
    quit_animation(false);
    Invoke("enable_menu", clipLength(quitDialogue, "quit_panel"));
    buttonSound();
}

// Moves the lower edge of both cameras' viewports to 0.14 of the screen while a banner is shown
// and back to 0 when it is gone. The state is polled, so the ads code need not tell the menu, but
// a rect set on these cameras elsewhere is overwritten at the next step.
void Menu_Manager::fixedUpdate() {
    const AdsManager* ads = AdsManager::Instance.get();
    const float y = ads && ads->isBannerAdShown() ? 0.14f : 0.f;
    for (const Ref<Camera>& c : {UICam, MainCam}) {
        if (Camera* cam = c.get()) cam->rect = {0.f, y, 1.f, 1.f};
    }
}

// Shows or hides a panel with a single clip, played forwards to enter and backwards to leave.
// `disableMethod` is the name of the method that finally hides the panel, because Invoke() takes a
// name. A missing panel is ignored, and then no hiding is scheduled either.
void Menu_Manager::animate(const Ref<GameObject>& panel, const char* clip, const char* disableMethod, bool forward) {
    GameObject* p = panel.get();
    if (!p) return;
    // Activated before the clip is looked up, so a panel without a clip still appears.
    if (forward) p->SetActive(true);
    Animation* a = p->GetComponent<Animation>();
    AnimationState* s = a ? a->state(clip) : nullptr;
    if (!s) {
        // A panel without its clip switches at once.
        if (!forward) Invoke(disableMethod, 0.f);
        return;
    }
    s->speed = forward ? 1.f : -1.f;
    // A backward run has to start at the clip's end, since from 0 there would be nothing left to
    // play. A clip of 0.5 seconds starts at 0.5 with speed -1 and reaches 0 after half a second.
    s->setTime(forward ? 0.f : s->length());
    a->Play(clip);
    // The panel must stay active while it slides out, so hiding waits for the full length of the
    // clip.
    if (!forward) Invoke(disableMethod, s->length());
}

// Each of these three ties a panel to its clip and its hiding method; clipLength() calls elsewhere
// repeat the same clip names and must change with them.
void Menu_Manager::menu_animation(bool isFWD) { animate(menu, "menu", "disable_menu", isFWD); }
void Menu_Manager::levels_animation(bool isFWD) { animate(levelsDialogue, "levels", "disable_levels", isFWD); }
void Menu_Manager::quit_animation(bool isFWD) { animate(quitDialogue, "quit_panel", "disable_quit", isFWD); }

void Menu_Manager::disable_menu() { menuShow(menu, false); }
void Menu_Manager::disable_levels() { menuShow(levelsDialogue, false); }
// Unlike the other two hiding methods, this one also brings the menu back. The quit dialogue thus
// always returns to the menu, whether the No button or the back key closed it.
void Menu_Manager::disable_quit() {
    menuShow(quitDialogue, false);
    menu_animation(true);
}

// Shuts the gate first, so a second press during the slide is dropped and cannot schedule the
// level list twice. The list is due when the menu's clip has run, at the same delay as
// disable_menu().
void Menu_Manager::play() {
    if (!isClickable) return;
    isClickable = false;
    menu_animation(false);
    Invoke("enable_levels", clipLength(menu, "menu"));
    Invoke("isClickable_setTrue", 1.9f);
    buttonSound();
    logEvent("scene_2_level");
}

// Switches at once without a clip, so there is no slide to protect and the gate is checked but not
// shut.
void Menu_Manager::setting() {
    if (!isClickable) return;
    menuShow(menu, false);
    menuShow(settingBar, true);
    buttonSound();
}

// Serves both the settings and the level list. The settings vanish at once, so the menu may follow
// with no delay; the level list needs its clip's length to slide out. The delay has to be chosen
// before settingDialogue is hidden below, or the test would pick the level list's delay every
// time.
void Menu_Manager::backToMenu() {
    if (!isClickable) return;
    Invoke("enable_menu", menuShown(settingDialogue) ? 0.f : clipLength(levelsDialogue, "levels"));
    levels_animation(false);
    menuShow(settingDialogue, false);
    buttonSound();
}

// Clears isEscape, so that the next back press offers to quit again instead of trying to close a
// dialogue already gone. The menu needs no call here, because disable_quit() slides it in.
void Menu_Manager::noButton() {
    if (!isClickable) return;
    isEscape = false;
    quit_animation(false);
    buttonSound();
}

void Menu_Manager::yesButton() {
    if (!isClickable) return;
    os::Quit();
    buttonSound();
}

// Stores the choice before calling soundCheck(), which is passed no value. The switch objects are
// set from `status` and not from the store, so they follow the click even when no store exists.
void Menu_Manager::sound(bool status) {
    if (data_utility* d = menuStore()) d->sound = status ? 1 : 0;
    menuSave();
    menuShow(soundOff, !status);
    menuShow(soundOn, status);
    if (PlaySound* ps = PlaySound::instance.get()) ps->soundCheck();
    buttonSound();
}

// Follows the same order as sound(): store, save, switch the pair, then have the music checked.
void Menu_Manager::music(bool status) {
    if (data_utility* d = menuStore()) d->music = status ? 1 : 0;
    menuSave();
    menuShow(musicOff, !status);
    menuShow(musicOn, status);
    if (PlaySound* ps = PlaySound::instance.get()) ps->BgMusicCheck();
    buttonSound();
}

void Menu_Manager::quality_Setting() {
    const ui::Dropdown* dd = quality_dropdown.get();
    if (!dd) return;
    const int v = dd->value();
    // An index outside 0 to kLevels - 1 is not passed to the engine, which then keeps its present
    // level.
    if (v >= 0 && v < QualitySettings::kLevels) QualitySettings::SetQualityLevel(v);
    current_quality_value = v;
    if (data_utility* d = menuStore()) d->quality_value = v;
    menuSave();
    buttonSound();
}

// The links are the game's own constants; they go only to the platform's URL opener and share
// sheet, which never hand them to a shell.
void Menu_Manager::Rate_us() { os::OpenURL(kStoreUrl); }
void Menu_Manager::more() { os::OpenURL(kMoreGamesUrl); }
void Menu_Manager::share() { os::Share(std::string(kShareTitle) + "\n" + kStoreUrl); }

void Menu_Manager::shareLink() {
    os::OpenURL("");
    buttonSound();
}

// Hides the other panels at once, without their clips. Which one was open is not remembered, so
// closing leads to the main menu in every case.
void Menu_Manager::show_FreeCoins_Panel() {
    menuShow(free_Coins, true);
    GameOpen::FirstTime = false;
    menuShow(menu, false);
    menuShow(levelsDialogue, false);
    menuShow(settingDialogue, false);
    menuShow(quitDialogue, false);
}

void Menu_Manager::Close_FreeCoins_Panel() {
    menuShow(free_Coins, false);
    // Slid in: the panel may have left by its clip (free coins opened from the level list).
    menu_animation(true);
    buttonSound();
}

// The reward type is set and the event logged only after the call to show the video returns. If it
// throws, both are skipped and the error goes to the log, so the menu stays usable.
void Menu_Manager::WatchVideo_GetCoins() {
    try {
        AdsManager::Instance->ShowRewardedVideoAd();
        if (data_utility* d = menuStore()) d->RewardType = "FreeCoins";
        logEvent(sceneEvent("videoshow_", "_for_freecoins"));
    } catch (const std::exception& e) {
        log::info("free coins: {}", e.what());
    }
}

void Menu_Manager::OPen_PrivacyPolicy() {
    menuShow(settingDialogue, false);
    menuShow(privacyPolicy, true);
    menuShow(menu, false);
}

// Goes to the main menu, even though opening the panel hid the settings as well; Close_Controls()
// returns to the settings instead.
void Menu_Manager::Close_PrivacyPolicy() {
    menuShow(privacyPolicy, false);
    menuShow(menu, true);
}

// Leaves the menu panel alone: setting() has already hidden it, and Close_Controls() goes back to
// the settings, not to the menu. The back key closes the dialogue through that same method.
void Menu_Manager::Open_Controls() {
    menuShow(settingDialogue, false);
    menuShow(controlsDialogue, true);
}

void Menu_Manager::Close_Controls() {
    menuShow(controlsDialogue, false);
    menuShow(settingDialogue, true);
}

// Takes the banners down and stores the 0 before loading scene 0, so code that reads the
// preference during that load sees the new value. Without an ads manager the rest still runs.
void Menu_Manager::WithDraw_PrivacyPolicy() {
    if (AdsManager* ads = AdsManager::Instance.get()) {
        ads->HideBannerAd();
        ads->HideRectBannerAd();
    }
    Prefs::instance().SetInt(prefs_keys::PPStr, 0);
    SceneManager::get().LoadScene(0);
}

void Menu_Manager::Open_PrivacyPolicy_URL() {
    os::OpenURL(Config::getString("game", "privacy_policy_url", "https://zelvaro.example/privacy-policy"));
}

// The main menu while its scene is loaded: the panel showing, the gate, the back-key state, the
// quality applied and the cameras' viewports.
ZEL_REPORT_SECTION("menu") {
    Menu_Manager* m = Menu_Manager::instance.get();
    if (!m) return std::nullopt;
    // Unlike menuShown(), this asks for the state in the hierarchy: a panel that is switched on
    // under a hidden parent is reported as not showing.
    auto active = [](const Ref<GameObject>& g) { return g && g->activeInHierarchy(); };
    nlohmann::json panels = nlohmann::json::object();
    const std::pair<const char*, const Ref<GameObject>*> named[] = {
        {"menu", &m->menu},           {"levels", &m->levelsDialogue}, {"settings", &m->settingDialogue},
        {"quit", &m->quitDialogue},   {"free_coins", &m->free_Coins}, {"privacy", &m->privacyPolicy},
        {"loading", &m->loading_panel}};
    for (auto& [name, ref] : named) panels[name] = active(*ref);
    // A camera that is not set gives a JSON null, which keeps it apart from one with a zero rect.
    auto rect = [](const Ref<Camera>& c) {
        return c ? nlohmann::json{c->rect.x, c->rect.y, c->rect.width, c->rect.height} : nlohmann::json();
    };
    // "quality" is the engine's level and "current_quality_value" the menu's own copy, so a report
    // can show the two apart. The sound and music entries tell whether the "on" objects are
    // switched on, not what the store holds.
    return nlohmann::json{{"panels", panels},
                          {"isClickable", m->isClickable},
                          {"isEscape", m->isEscape},
                          {"quality", QualitySettings::GetQualityLevel()},
                          {"current_quality_value", m->current_quality_value},
                          {"coin_label", m->total_cash ? nlohmann::json(m->total_cash->text) : nlohmann::json()},
                          {"sound_on", m->soundOn && m->soundOn->activeSelf()},
                          {"music_on", m->musicOn && m->musicOn->activeSelf()},
                          {"ui_camera_rect", rect(m->UICam)},
                          {"main_camera_rect", rect(m->MainCam)}};
}

}  // namespace zel

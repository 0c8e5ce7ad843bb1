// The level selection's operations. See also: the tiles are built by LevelTiles.cpp from the
// levels table; a completion's unlock is applied by data_utility::Unlock_Nextlevel and
// "LevelPlayed" written by the level controller (gameplay/Game_Manager_end.cpp).
#include "menus/Level_Screen.h"

#include "data/data_utility.h"
#include "data/level_table.h"
#include "data/prefs_keys.h"
#include "garage/Store_Manager.h"
#include "gameplay/Game_Manager.h"
#include "menus/menu_support.h"
#include "platform/core/screen.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/prefs.h"
#include "platform/time/time.h"
#include "platform/ui/rect_transform.h"

#include <cctype>

namespace zel {

ZEL_COMPONENT(Level_Screen, "Level_Screen") {
    t.field("_levels", &Level_Screen::_levels);
    t.field("locked_level", &Level_Screen::locked_level);
    t.field("loadingPanel", &Level_Screen::loadingPanel);
    t.field("more_levels_text", &Level_Screen::more_levels_text);
    t.field("level_scrollbar", &Level_Screen::level_scrollbar);
    t.field("NextButton", &Level_Screen::NextButton);
    t.field("num", &Level_Screen::num);
    t.field("val", &Level_Screen::val);
    t.method("get_unlocked_levels", &Level_Screen::get_unlocked_levels);
    t.method("level_selected", &Level_Screen::level_selected);
    t.method("Load_level", &Level_Screen::Load_level);
    t.method("Click_Next_button", &Level_Screen::Click_Next_button);
    t.method("start_level", &Level_Screen::start_level);
    t.method("UpdatePlayerSizeInRectView", &Level_Screen::UpdatePlayerSizeInRectView);
    t.method("hide_text", &Level_Screen::hide_text);
    t.method("show_ads_int", &Level_Screen::show_ads_int);
    t.method("HideBannerAd", &Level_Screen::HideBannerAd);
    t.method("hide_NativeLarge", &Level_Screen::hide_NativeLarge);
}

namespace {

void levelScale(GameObject* go, float s) {
    if (go) go->transform().setLocalScale(Vector3(s, s, 0.f));
}

// Whether the progress store keeps `level` locked (a level without an unlock flag is open).
bool isLocked(const data_utility& d, const LevelEntry& level) {
    const int* flag = d.levelFlag(level.unlockFlag);
    return flag && *flag != 1;
}

}  // namespace

void Level_Screen::start() {
    instance = this;
    Invoke("get_unlocked_levels", 0.1f);
    Invoke("level_selected", 0.11f);
    Prefs& prefs = Prefs::instance();
    if (!prefs.HasKey(prefs_keys::LevelPlayed)) prefs.SetString(prefs_keys::LevelPlayed, "Level0");
    // Button i is level i+1 of the levels table: the one after the last completed level is
    // enlarged, the first one before any completion ("Level0").
    const std::string played = prefs.GetString(prefs_keys::LevelPlayed);
    const std::vector<LevelEntry>& levels = levelTable();
    for (size_t i = 0; i < _levels.size(); ++i) {
        if (i == 0 ? played == "Level0" : i <= levels.size() && levels[i - 1].scene == played) {
            log::info("Lvl");
            levelScale(_levels[i].get(), 1.2f);
        }
    }
    if (level_scrollbar) lastScroll_ = level_scrollbar->value();
}

void Level_Screen::get_unlocked_levels() {
    const data_utility* d = data_utility::instance.get();
    if (!d) return;
    // Overlays of levels without an unlock flag stay as the scene sets them.
    const std::vector<LevelEntry>& levels = levelTable();
    for (size_t k = 0; k < levels.size() && k < locked_level.size(); ++k) {
        const int* flag = d->levelFlag(levels[k].unlockFlag);
        if (flag && *flag == 1) {
            if (GameObject* lock = locked_level[k].get()) lock->SetActive(false);
        }
    }
}

bool Level_Screen::isLevelSlide() const {
    const LevelEntry* level = findLevel(Game_Manager::next_level);
    return level && level->scroll;
}

void Level_Screen::level_selected() {
    if (!Game_Manager::isLoadingADShow) return;
    if (level_scrollbar && isLevelSlide()) {
        level_scrollbar->setValue(*findLevel(Game_Manager::next_level)->scroll);
        // Not a scroll of the player's: the sizes stay as the way back set them, the next level
        // to play enlarged, instead of the tile that the list brings to the middle.
        lastScroll_ = level_scrollbar->value();
    }
    if (GameObject* go = world().find(Game_Manager::next_level)) go->SetActive(true);
}

void Level_Screen::Load_level(const std::string& level_name) {
    Invoke("HideBannerAd", 0.1f);
    const data_utility* d = data_utility::instance.get();
    if (const LevelEntry* level = findLevel(level_name); d && level && isLocked(*d, *level)) return;
    for (char c : level_name) {
        if (std::isdigit(static_cast<unsigned char>(c))) num += c;
    }
    // Digits that do not fit an int keep the last value, like a name without digits.
    if (!num.empty() && num.size() < 10) val = std::stoi(num);
    log::info("Num \t{}", val);
    for (const Ref<GameObject>& b : _levels) levelScale(b.get(), 1.f);
    if (val >= 1 && static_cast<size_t>(val) <= _levels.size()) levelScale(_levels[static_cast<size_t>(val - 1)].get(), 1.2f);
    num.clear();
    if (GameObject* next = NextButton.get()) next->SetActive(true);
    Store_Manager::selected_level = level_name;
    if (Game_Manager::isLoadingADShow) {
        Game_Manager::isLoadingADShow = false;
        Invoke("show_ads_int", 0.5f);
    }
    buttonSound();
}

void Level_Screen::Click_Next_button() {
    Invoke("start_level", 4.f);
    if (GameObject* p = loadingPanel.get()) p->SetActive(true);
}

void Level_Screen::start_level() { SceneManager::get().LoadScene("Store"); }

void Level_Screen::update() {
    // The buttons ease towards their sizes every frame while the list scrolls.
    if (!level_scrollbar) return;
    const float now = level_scrollbar->value();
    if (now != lastScroll_) {
        lastScroll_ = now;
        sinceScroll_ = 0.f;
    } else {
        sinceScroll_ += Time::unscaledDeltaTime();
    }
    // Easing stops half a second after the last movement, which lets the size set by Load_level()
    // last while the list rests.
    if (sinceScroll_ <= kScrollSettle) UpdatePlayerSizeInRectView();
}

void Level_Screen::UpdatePlayerSizeInRectView() {
    // The screen is split into fifths and the middle one enlarges. At a width of 1000, w is 200: a
    // button centred at 500 heads for 1.2, one at 700 for 0.9.
    const float w = static_cast<float>(Screen::width()) / 5.f;
    // A frame of 0.02 s covers a fifth of the remaining way, 1.0 to 1.04 when heading for 1.2; the
    // clamp keeps a long frame from overshooting.
    const float t = mathf::Clamp01(10.f * Time::deltaTime());
    for (const Ref<GameObject>& r : _levels) {
        GameObject* b = r.get();
        auto* rt = b ? b->GetComponent<ui::RectTransform>() : nullptr;
        if (!rt) continue;
        const float x = rt->screenCenter().x;
        float target;
        if (x > 3 * w || x < 2 * w) target = 0.9f;
        else if (x > 2 * w && x < 3 * w) target = 1.2f;
        else continue;  // exactly on a boundary: keeps its scale
        const Vector3 s = b->transform().localScale();
        b->transform().setLocalScale(Vector3(mathf::Lerp(s.x, target, t), mathf::Lerp(s.y, target, t), 0.f));
    }
}

void Level_Screen::hide_text() {
    if (GameObject* t = more_levels_text.get()) t->SetActive(false);
}

}  // namespace zel

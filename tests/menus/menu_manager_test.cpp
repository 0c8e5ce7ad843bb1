// The main menu scene as a player meets it: which panel opens, the button gate, the back key,
// the settings, the coin label and the cameras above a banner.
#include "support/game_world.h"

#include "platform/ui/dropdown.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "menus/menu_support.h"
#include "platform/os/os.h"
#include "platform/time/time.h"

namespace zel {
namespace {

using test::GameWorld;

class MenuScene : public GameWorld {
protected:
    Menu_Manager& menu() { return *Menu_Manager::instance; }
    // The first active name in the list wins. MainMenu comes last, so a dialog open over a still
    // active menu is reported as the dialog; with nothing on screen the answer is "none".
    std::string panel() {
        for (const char* p : {"QuitDialog", "LevelsDialog", "SettingsDialog", "FreeCoins", "PrivacyPolicy", "MainMenu"}) {
            if (active(p)) return p;
        }
        return "none";
    }
    // Counts how often the button sound has played. Without a PlaySound, or before the first
    // click, the count is 0.
    int clicks() {
        PlaySound* ps = PlaySound::instance.get();
        auto it = ps ? ps->cuesPlayed().find("ui/click") : std::map<std::string, int>::const_iterator();
        // The pointer is tested first, so the empty iterator used when there is no PlaySound is
        // not compared with anything.
        return ps && it != ps->cuesPlayed().end() ? it->second : 0;
    }
};

TEST_F(MenuScene, OpensOnTheMenuOrOnTheLevelsOnTheWayBack) {
    for (bool back : {false, true}) {
        Game_Manager::isLevelShow = back;
        store();
        load("Menu");
        seconds(0.2);
        EXPECT_EQ(panel(), back ? "LevelsDialog" : "MainMenu") << back;
        EXPECT_EQ(clicks(), back ? 1 : 0) << "the way back opens with the button sound";
        EXPECT_EQ(Time::timeScale(), 1.f);
    }
}

TEST_F(MenuScene, ButtonsWaitForTheGate) {
    store();
    load("Menu");
    seconds(0.5);
    const float out = Menu_Manager::clipLength(menu().menu, "menu");
    EXPECT_NEAR(out, 0.3f, 1e-4) << "the clip's own length";
    // This click comes at 0.5 s and is dropped, not queued: at 0.9 s the menu is still up. The
    // same click at 1.1 s is accepted.
    click("Play");  // within the first second: nothing
    seconds(0.4);
    EXPECT_EQ(panel(), "MainMenu");
    seconds(0.2);
    click("Play");
    EXPECT_FALSE(menu().isClickable);
    // The level dialog appears once the menu's closing clip has run, so the wait is the clip's 0.3
    // s and a little more.
    seconds(out + 0.05);
    EXPECT_EQ(panel(), "LevelsDialog") << "the level dialog follows the menu's clip";
    world.service<ui::UiSystem>().click(*world.find("Close"));  // 1.9 s of gate after Play
    seconds(1.0);
    EXPECT_EQ(panel(), "LevelsDialog");
    // Time since Play: the early Close came at 0.35 s, the check above at 1.35 s, and this wait
    // ends at 2.25 s, past the 1.9 s gate.
    seconds(0.9);
    EXPECT_TRUE(menu().isClickable);
    click("Close");
    seconds(0.5);
    EXPECT_EQ(panel(), "MainMenu");
}

TEST_F(MenuScene, PauseKeyOpensAndClosesTheQuitDialog) {
    store();
    load("Menu");
    seconds(1.1);
    back();
    EXPECT_TRUE(menu().isEscape);
    seconds(0.4);
    EXPECT_EQ(panel(), "QuitDialog");
    back();  // held by the gate
    seconds(0.2);
    EXPECT_EQ(panel(), "QuitDialog");
    // This brings the time since the first back press to 2.1 s, so the gate has opened and the
    // next press counts.
    seconds(1.5);
    back();
    EXPECT_FALSE(menu().isEscape);
    seconds(0.5);
    EXPECT_EQ(panel(), "MainMenu");
    EXPECT_TRUE(active("Play")) << "the menu came back on screen";

    // No does the same and resets the back-key state.
    seconds(1.5);
    back();
    seconds(2.0);
    ASSERT_EQ(panel(), "QuitDialog");
    click("No");
    seconds(0.6);
    EXPECT_EQ(panel(), "MainMenu");
    EXPECT_FALSE(menu().isEscape);
}

TEST_F(MenuScene, PauseKeyLeavesEachPanelAndWaitsOutALoading) {
    store();
    load("Menu");
    seconds(1.1);
    struct Case {
        const char* open;  // a button that opens the panel
        const char* panel;
    } cases[] = {{"Settings", "SettingsDialog"}, {"FreeCoinsButton", "FreeCoins"}, {"Play", "LevelsDialog"}};
    for (const Case& c : cases) {
        click(c.open);
        // Two seconds outlast the gate, so the back press is not swallowed; the same wait after it
        // frees the next case's button.
        seconds(2.0);
        ASSERT_EQ(panel(), c.panel);
        back();
        seconds(2.0);
        EXPECT_EQ(panel(), "MainMenu") << c.panel;
        EXPECT_FALSE(menu().isEscape) << c.panel;
    }
    // While the loading panel is up the back key does nothing.
    menu().loading_panel->SetActive(true);
    back();
    seconds(1.0);
    EXPECT_EQ(panel(), "MainMenu");
    EXPECT_FALSE(menu().isEscape);
}

TEST_F(MenuScene, QualityIsAppliedFromTheStoreUnlessTheEngineIsAtZero) {
    struct Case {
        int engine, stored, engineAfter, dropdown;
    } cases[] = {{2, 4, 4, 4}, {0, 4, 0, 1 /* the scene's value */}};
    for (const Case& c : cases) {
        // The engine level has to be set before the menu loads, because the menu decides by it
        // whether to apply the stored one.
        QualitySettings::SetQualityLevel(c.engine);
        data_utility::instance.reset();
        store([&](data_utility& d) { d.quality_value = c.stored; });
        load("Menu");
        seconds(0.1);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), c.engineAfter) << c.engine;
        EXPECT_EQ(menu().quality_dropdown->value(), c.dropdown) << c.engine;
    }
    // Option 3 sets engine level 3 and stores it.
    menu().quality_dropdown->setValue(3);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 3);
    EXPECT_EQ(menu().current_quality_value, 3);
    data_utility& d = *data_utility::instance;
    // Zeroing the value before the reload shows that the 3 was written to the file when the option
    // changed.
    d.quality_value = 0;
    d.load_file();
    EXPECT_EQ(d.quality_value, 3) << "saved at once";
}

TEST_F(MenuScene, TheStoreLinksAndBothShareButtonsDoWhatTheySay) {
    // Takes the place of the system's link opener and keeps the addresses, so the test can compare
    // them without opening anything.
    struct Recorder : os::Opener {
        std::vector<std::string> urls;
        void open(const std::string& url) override { urls.push_back(url); }
    };
    auto opener = std::make_shared<Recorder>();
    os::setOpener(opener);
    store();
    load("Menu");
    seconds(1.1);
    // The list of shared texts is global, so the checks compare its growth and not its size.
    const size_t shared = os::sharedTexts().size();
    click("Rate");
    click("More");
    click("Share");
    // Three clicks give only two links: Share hands over a text instead of opening an address.
    EXPECT_EQ(opener->urls, (std::vector<std::string>{Menu_Manager::kStoreUrl, Menu_Manager::kMoreGamesUrl}));
    ASSERT_EQ(os::sharedTexts().size(), shared + 1);
    EXPECT_EQ(os::sharedTexts().back(), std::string("Zelvaro\n") + Menu_Manager::kStoreUrl);
    // The second share button, in the settings: its empty link opens nothing; the click sounds.
    click("Settings");
    seconds(0.2);
    const int before = clicks();
    ASSERT_TRUE(click("ShareLinkButton"));
    seconds(0.1);
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_EQ(opener->urls.size(), 2u);
    EXPECT_EQ(os::sharedTexts().size(), shared + 1);
    EXPECT_EQ(panel(), "SettingsDialog");
    os::setOpener(nullptr);
}

TEST_F(MenuScene, TheQualityListOpenedByAClickIsDrivenByTheKeys) {
    store();
    load("Menu");
    seconds(1.1);
    click("Settings");
    seconds(0.2);
    auto& dd = *menu().quality_dropdown;
    const int was = dd.value();
    ASSERT_LT(was, 4);
    ASSERT_TRUE(click("Quality"));
    seconds(0.05);
    ASSERT_TRUE(dd.isExpanded());
    key("down");
    key("down");
    // The arrows move within the open list and return takes the entry: from option 1, two steps
    // down would choose option 3.
    key("return");
    EXPECT_FALSE(dd.isExpanded());
    EXPECT_EQ(dd.value(), was + 2);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), was + 2);
    EXPECT_EQ(panel(), "SettingsDialog") << "the arrows did not go to the dialog's close button";
}

TEST_F(MenuScene, SwitchesActAtOnceAndPersist) {
    store();
    load("Menu");
    seconds(1.1);
    click("Settings");
    seconds(0.2);
    AudioSource* music = world.find("MainCam")->GetComponent<AudioSource>();
    AudioSource* wind = world.find("Ambient")->GetComponent<AudioSource>();
    ASSERT_TRUE(music->isPlaying());
    ASSERT_TRUE(wind->isPlaying());
    click("Music/On");  // pressing "on" switches it off
    click("Sound/On");
    EXPECT_TRUE(music->isPaused());
    EXPECT_TRUE(wind->isPaused());
    EXPECT_TRUE(active("Music/Off"));
    EXPECT_FALSE(active("Music/On"));
    data_utility& d = *data_utility::instance;
    // 7 is neither on nor off, so the zeros after the reload must come from the file.
    d.music = d.sound = 7;
    d.load_file();
    EXPECT_EQ(d.music, 0);
    EXPECT_EQ(d.sound, 0);
    click("Music/Off");
    EXPECT_TRUE(music->isPlaying()) << "music resumes where it paused";

    // The next visit opens with the stored switches.
    load("Menu");
    seconds(0.1);
    EXPECT_TRUE(Menu_Manager::instance->soundOff->activeSelf());
    EXPECT_FALSE(Menu_Manager::instance->soundOn->activeSelf());
    // A source that was paused and one that never started are both silent, and either is accepted
    // for a switch stored as off.
    EXPECT_TRUE(world.find("Ambient")->GetComponent<AudioSource>()->isPaused() ||
                !world.find("Ambient")->GetComponent<AudioSource>()->isPlaying());
}

TEST_F(MenuScene, CoinLabelAndCamerasAboveABanner) {
    store([](data_utility& d) { d.total_cash = 1234567; });
    load("Menu");
    seconds(0.1);
    EXPECT_EQ(menu().total_cash->text, "1,234,567");
    // The amount is changed behind the menu's back, so the label has to pick it up by itself
    // within 0.05 s.
    data_utility::instance->total_cash = 0;
    seconds(0.05);
    EXPECT_EQ(menu().total_cash->text, "0");

    // A facade that reports a banner shown (not woken: no adverts load).
    auto& adsGo = world.createObject("Ads", nullptr, false);
    AdsManager& ads = adsGo.AddComponent<AdsManager>();
    // The object was not woken, so the static pointer is set by hand; it is cleared at the end so
    // that it does not outlive this test's world.
    AdsManager::Instance = &ads;
    ads.isBannerShown = true;
    seconds(0.05);
    for (Camera* cam : {menu().UICam.get(), menu().MainCam.get()}) {
        // The banner takes the lowest 0.14 of the screen. Of 720 pixels that is 100.8, which
        // leaves the cameras 619.2.
        EXPECT_FLOAT_EQ(cam->rect.y, 0.14f);
        EXPECT_NEAR(cam->pixelRect().height, 0.86f * 720, 1e-3f);
    }
    // The UI follows its camera: the menu stays above the banner.
    const auto* play = world.find("Play")->GetComponent<ui::RectTransform>();
    EXPECT_GT(play->screenRect().y, 0.14f * 720);
    ads.isBannerShown = false;
    seconds(0.05);
    EXPECT_FLOAT_EQ(menu().MainCam->rect.y, 0.f);
    AdsManager::Instance.reset();
}

TEST_F(MenuScene, TheBackdropShowsThePlayersCarStandingStill) {
    for (int stored : {4, 42}) {
        data_utility::instance.reset();
        store([&](data_utility& d) { d.current_vehicle = stored; });
        load("Menu");
        seconds(0.5);
        // An empty ShowCar has no first child; the check turns that into a null that the next line
        // reports instead of a crash.
        GameObject* car = world.find("ShowCar")->transform().child(0) ? &world.find("ShowCar")->transform().child(0)->gameObject() : nullptr;
        ASSERT_NE(car, nullptr) << stored;
        EXPECT_EQ(car->name(), stored == 4 ? "Car4" : "Car0") << stored;
        Component* controller = car->GetComponentByTypeName("TorqCarControllerV2");
        ASSERT_NE(controller, nullptr);
        EXPECT_FALSE(controller->enabled()) << "shown, not driven";
        int errors = 0;
        // Only lines at error level are counted, so a warning about the stored 42 would not fail
        // the test.
        for (const log::Line& l : log::captured()) errors += l.level == log::Level::Error;
        EXPECT_EQ(errors, 0) << "no error for a damaged save";
    }
}

TEST(CoinFormat, GroupsThousandsWithoutDecimals) {
    // 999 and 1000 sit on either side of the first comma, -2500 shows that the sign is not counted
    // as a digit, and 2147483647 is the largest 32-bit signed value.
    const std::pair<long long, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-2500, "-2,500"},
        {2147483647LL, "2,147,483,647"}};
    for (auto [v, want] : cases) EXPECT_EQ(formatCoins(v), want) << v;
}

}  // namespace
}  // namespace zel

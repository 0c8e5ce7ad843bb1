// The small UI effects on hand-made worlds: the fill countdown, the pulse, the frame-rate
// read-out and the secondary canvas.
#include "vehicle/car_test_level.h"
#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/gui/gui.h"
#include "platform/ui/image.h"
#include "ui/FramesPerSeconds.h"
#include "ui/SecondaryCanvas.h"
#include "ui/animate_btn.h"
#include "ui/fade_out.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

struct UiEffects : ::testing::Test {
    World w;
    void frames(int n) { runHeadlessFrames(w, n); }
};

TEST_F(UiEffects, TheCountdownEmptiesIn167StepsAndShowsTheCloseButtonsOnThe168th) {
    auto& level = w.createObject("Game_Manager").AddComponent<CarTestLevel>();
    Game_Manager::instance = &level;
    auto& b1 = w.createObject("Close1");
    auto& b2 = w.createObject("Close2");
    b1.SetActive(false);
    b2.SetActive(false);
    level.CloseButton1 = &b1;
    level.CloseButton2 = &b2;
    auto& go = w.createObject("Fill");
    go.SetActive(false);
    auto& img = go.AddComponent<ui::Image>();
    auto& fade = go.AddComponent<fade_out>();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        go.SetActive(true);  // the first step runs at once
        EXPECT_NEAR(fade.fill_amount, 0.994f, 1e-5f);
        frames(165);  // steps 2 … 166
        EXPECT_GT(fade.fill_amount, 0.f);
        frames(1);  // step 167
        EXPECT_LT(fade.fill_amount, 0.f);
        EXPECT_NEAR(img.fillAmount(), 0.f, 1e-6f);  // shown as empty
        EXPECT_FALSE(b1.activeSelf());
        frames(1);  // step 168
        EXPECT_TRUE(b1.activeSelf());
        EXPECT_TRUE(b2.activeSelf());
        b1.SetActive(false);
        b2.SetActive(false);
        go.SetActive(false);
    }
    // Switched off half way, it stops; switched on again it starts from full.
    go.SetActive(true);
    frames(50);
    go.SetActive(false);
    const float at = fade.fill_amount;
    frames(200);
    EXPECT_EQ(fade.fill_amount, at);
    EXPECT_FALSE(b1.activeSelf());
    go.SetActive(true);
    EXPECT_NEAR(fade.fill_amount, 0.994f, 1e-5f);
    Game_Manager::instance = nullptr;
}

TEST_F(UiEffects, AButtonPulsesOncePerSecond) {
    auto& btn = w.createObject("Play").AddComponent<animate_btn>();
    std::vector<float> sx;
    for (int i = 0; i < 150; ++i) {
        frames(1);
        sx.push_back(btn.transform().localScale().x);
    }
    auto growing = [&](int from, int to) {
        for (int i = from + 1; i < to; ++i)
            if (!(sx[i] > sx[i - 1])) return false;
        return true;
    };
    auto shrinking = [&](int from, int to) {
        for (int i = from + 1; i < to; ++i)
            if (!(sx[i] < sx[i - 1])) return false;
        return true;
    };
    EXPECT_TRUE(growing(0, 59));     // the first second: out towards 1.1
    EXPECT_TRUE(shrinking(61, 89));  // 1 s … 1.5 s: back towards 1
    EXPECT_TRUE(growing(91, 119));   // 1.5 s … 2 s: out again
    EXPECT_LT(sx[58], 1.1f);
    EXPECT_GT(sx[88], 1.f);
    EXPECT_EQ(btn.transform().localScale().z, 1.f);
}

TEST_F(UiEffects, TheFrameRateReadOut) {
    auto& fps = w.createObject("Fps").AddComponent<FramesPerSeconds>();
    frames(29);
    EXPECT_EQ(fps.m_fps, "");  // the first half second
    EXPECT_EQ(fps.FPS_Text.fontSize, 25);
    // Each half-second period shows twice the frames counted in it.
    int since = 29, periods = 0;
    float next = fps.m_FpsNextPeriod;
    for (int i = 0; i < 400; ++i) {
        frames(1);
        ++since;
        if (fps.m_FpsNextPeriod != next) {
            EXPECT_EQ(fps.m_CurrentFps, 2 * since) << "frame " << i;
            EXPECT_EQ(fps.m_fps, std::to_string(2 * since));
            EXPECT_NEAR(fps.m_CurrentFps, 60, 4);
            next = fps.m_FpsNextPeriod;
            since = 0;
            ++periods;
        }
    }
    EXPECT_GE(periods, 13);
    EXPECT_EQ(fps.FPSText, "16.7 ms (60 FPS)");
    // Paused: the read-out keeps showing the real frame time.
    Time::setTimeScale(0);
    frames(60);
    EXPECT_EQ(fps.FPSText, "16.7 ms (60 FPS)");
    const auto& cmds = GUI::get().commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].rect, (GuiRect{100, 100, 150, 100}));
    EXPECT_EQ(cmds[1].rect, (GuiRect{100, 400, 150, 100}));
    EXPECT_EQ(cmds[1].text, fps.m_fps);
    EXPECT_EQ(cmds[0].fontSize, 25);
}

TEST_F(UiEffects, ASecondCanvasFollowsItsObject) {
    auto& second = w.createObject("Canvas2");
    auto& go = w.createObject("Canvas1");
    go.AddComponent<SecondaryCanvas>().Sec_Canvas = &second;
    go.SetActive(false);
    EXPECT_FALSE(second.activeSelf());
    go.SetActive(true);
    EXPECT_TRUE(second.activeSelf());
    auto& lone = w.createObject("Lone");
    lone.AddComponent<SecondaryCanvas>();
    lone.SetActive(false);  // nothing to switch
    lone.SetActive(true);
}

}  // namespace
}  // namespace zel

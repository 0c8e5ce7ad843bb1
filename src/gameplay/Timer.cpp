#include "gameplay/Timer.h"

#include "gameplay/Game_Manager.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/time/time.h"
#include "platform/ui/text.h"

#include <fmt/format.h>

namespace zel {

ZEL_COMPONENT(Timer, "Timer") {
    t.field("timer_text", &Timer::timer_text);
    t.field("minutes", &Timer::minutes);
    t.field("seconds", &Timer::seconds);
    t.field("miliseconds", &Timer::miliseconds);
    t.field("main_camera", &Timer::main_camera);
}

std::string Timer::format(float m, float s) { return fmt::format("{}:{}", m, s); }

void Timer::start() {
    timer_instance = this;
    if (Game_Manager* gm = Game_Manager::instance.get()) gm->isTimeBased = true;
    GameObject* label = world().find("timer_text");
    timer_text = label ? label->GetComponent<ui::Text>() : nullptr;
    GameObject* cam = world().findWithTag("MainCamera");
    main_camera = cam ? cam->GetComponent<AudioSource>() : nullptr;
}

void Timer::update() {
    Game_Manager* gm = Game_Manager::instance.get();
    if (!gm || !gm->isCount_Down) return;
    if (miliseconds <= 0) {
        if (seconds <= 0) {
            if (minutes <= 0) {
                gm->isCount_Down = false;
                // A car that reached the finish in this frame's physics has already ended the level.
                if (!gm->levelEnded()) gm->current_Status = Game_Manager::Game_Failed;
                if (AudioSource* music = main_camera.get()) music->pitch = 1;
                return;
            }
            seconds = 59;
            minutes -= 1;
        } else {
            seconds -= 1;
            if (AudioSource* music = main_camera.get(); music && minutes == 0 && seconds == 40) music->pitch = 1.5f;
        }
        // The overshoot of the frame that ended the second is carried into the next one, so the
        // countdown keeps real seconds at any frame rate (a plain reset to 100 loses up to a
        // frame a second: a minute at 60 fps took 61 s).
        miliseconds += 100;
    }
    miliseconds -= 100 * Time::deltaTime();
    if (ui::Text* text = timer_text.get()) {
        text->setText(format(minutes, seconds));
    } else {
        gm->isCount_Down = false;
        log::info("timer_text not Found!");
    }
}

}  // namespace zel

#pragma once
// The countdown of a timed level: minutes and seconds left, shown in the HUD label named
// "timer_text", the music sped up when 40 seconds are left, and the level failed when the time
// runs out. It counts only while the level controller's isCount_Down is set, on game time, so a
// paused level loses no time.
#include "platform/core/component.h"

#include <string>

namespace zel {

class AudioSource;
namespace ui {
class Text;
}

class Timer : public Component {
public:
    static inline Ref<Timer> timer_instance;

    Ref<ui::Text> timer_text;
    float minutes = 5;
    float seconds = 0;
    float miliseconds = 0;
    Ref<AudioSource> main_camera;

    void start() override;
    void update() override;

    // "{0}:{1}" with default float formatting: 4:59, 1:5, 0:40.
    static std::string format(float minutes, float seconds);
};

}  // namespace zel

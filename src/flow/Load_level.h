#pragma once
// A loading panel: once active it fills a progress image at a fixed pace (stopping short of full)
// and, after LoadTime seconds of game time, loads the scene named level_name ("null": none).
#include "platform/core/component.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"

#include <string>

namespace zel {

class Load_level : public Component {
public:
    std::string level_name = "null";
    Ref<ui::Slider> loading_slider;  // present on the panel; not driven
    Ref<ui::Image> Loading_Image;    // its fill amount is driven
    float LoadTime = 5;
    RoutineHandle routine;
    float val = 0;
    bool load = false;

    void onEnable() override;
    Routine loading_animation();
    Routine loading_Level();
};

}  // namespace zel

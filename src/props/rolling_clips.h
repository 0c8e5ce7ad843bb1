#pragma once
// Rolling trunks and swinging blades: on their first frame they set their animation looping and
// play its clip ("trunk_col2" for the trunks, "blade_col1" for the blades) at `speed`.
#include "platform/core/component.h"

namespace zel {

class Animation;

// Sets `ani` looping and the clip's playback speed; false when there is no such clip.
bool loopClip(Animation* ani, const char* clip, float speed);

class rolldown : public Component {
public:
    Ref<Animation> ani;
    float speed = 1;
    void start() override;
};

class rollside : public Component {
public:
    Ref<Animation> ani;
    float speed = 1;
    void start() override;
};

}  // namespace zel

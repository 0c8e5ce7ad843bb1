// An animation clip (assets/anim): what is read is written back and reads again the same way.
#include "fuzz_json.h"

#include "platform/anim/clip.h"

ZEL_FUZZ_TARGET(anim_clip) {
    auto j = zel::fuzz::parsedJson(input, "anim/fuzz.json");
    if (!j) return;
    zel::ClipRef clip;
    try {
        clip = zel::AnimationClip::fromJson(*j, "fuzz");
    } catch (const zel::ClipError&) {
        return;
    }
    try {
        const nlohmann::json back = clip->toJson();
        if (zel::AnimationClip::fromJson(back, "fuzz")->toJson() != back) zel::fuzz::broken("a clip changed on the way back");
    } catch (const zel::ClipError& e) {
        zel::fuzz::broken(std::string("a clip written back does not read: ") + e.what());
    }
}

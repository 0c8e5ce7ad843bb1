// The list of audio clips (assets/audio/clips.json).
#include "fuzz_json.h"

#include "platform/audio/audio_clip.h"

// Reads every entry on its own, so a refused one does not keep the rest from being tried.
ZEL_FUZZ_TARGET(clip_list) {
    auto j = zel::fuzz::parsedJson(input, "audio/clips.json");
    if (!j || !j->is_object()) return;
    for (auto& [name, entry] : j->items()) {
        std::string why;
        auto clip = zel::AudioClip::fromListEntry(name, entry, &why);
        if (!clip && why.empty()) zel::fuzz::broken("a refusal without a reason");
        // Negated as a whole, so that a NaN length, for which > is false, is caught too.
        if (clip && !(clip->lengthSeconds() > 0 && clip->frequency() > 0 && clip->channels() > 0 && clip->samples() >= 0))
            zel::fuzz::broken("a clip with an impossible length, rate or channel count");
    }
}

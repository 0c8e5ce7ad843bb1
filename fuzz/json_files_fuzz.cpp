// Every JSON file the game reads besides scenes and templates, one target each: the text goes
// through the same parser and limits as the file would, then through the reader of that file.
// Whatever the input, a reader accepts it or refuses it with a reason; it never crashes, hangs
// or lets an exception of another kind escape.
#include "fuzz_target.h"

#include "platform/anim/clip.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/world.h"
#include "platform/physics/physic_material.h"
#include "platform/reflect/registry.h"
#include "platform/scene/json_file.h"
#include "platform/sdk/ads.h"
#include "platform/sdk/push.h"
#include "platform/sdk/remote_config.h"
#include "platform/ui/sprite_info.h"
#include "services/AdsManager.h"

#include <cmath>
#include <optional>

namespace {

using nlohmann::json;

// The parsed text, or nullopt when the parser refused it (with a one-line reason).
std::optional<json> parsed(std::string_view input, const char* label) {
    try {
        return zel::parseJsonText(input, label);
    } catch (const zel::SceneError& e) {
        const std::string what = e.what();
        if (what.rfind(label, 0) != 0) zel::fuzz::broken("the error does not name the file: " + what);
        return std::nullopt;
    }
}

struct NoRefs : zel::ReadContext {
    zel::GameObject* resolve(const json&) override { throw zel::FieldError("no references in a settings file"); }
};

}  // namespace

// The settings files (assets/config): the ad network's, the remote configuration service's and
// the ads facade's, whose keys are fields of the facade read through the type registry.
ZEL_FUZZ_TARGET(settings) {
    auto j = parsed(input, "settings.json");
    if (!j) return;
    try {
        zel::sdk::LocalAdSettings::parse(*j, "ads_network.json");
    } catch (const std::runtime_error&) {
    }
    try {
        zel::sdk::LocalRemoteConfigSettings::fromJson(*j);
    } catch (const std::runtime_error&) {
    }
    if (!j->is_object()) return;
    zel::World world;
    zel::World::Scope scope(world);
    auto& ads = world.createObject("AdsManager", nullptr, false).AddComponent<zel::AdsManager>();
    const zel::TypeInfo* type = zel::TypeRegistry::instance().of(ads);
    NoRefs ctx;
    for (auto& [key, value] : j->items()) {
        try {
            zel::readField(*type, static_cast<zel::Component*>(&ads), key, value, ctx);
        } catch (const zel::FieldError&) {
        }
    }
}

// remote_config.json in the data folder, and how its values read.
ZEL_FUZZ_TARGET(remote_config) {
    auto j = parsed(input, "remote_config.json");
    if (!j) return;
    std::map<std::string, zel::sdk::ConfigDefault> values;
    try {
        values = zel::sdk::parseRemoteConfigValues(*j, "remote_config.json");
    } catch (const std::runtime_error&) {
        return;
    }
    for (auto& [key, v] : values) {
        const auto read = zel::sdk::configValueOf(v, zel::sdk::ValueSource::RemoteValue);
        if (std::holds_alternative<double>(v) && !std::isfinite(read.DoubleValue)) zel::fuzz::broken("a number read back not finite");
    }
}

// A push message dropped in the data folder's push/.
ZEL_FUZZ_TARGET(push) {
    auto j = parsed(input, "push/message.json");
    if (!j) return;
    bool opened = false;
    try {
        zel::sdk::LocalPushService::parseFile(*j, opened);
    } catch (const std::runtime_error&) {
    }
}

// A physics material (assets/materials).
ZEL_FUZZ_TARGET(material) {
    auto j = parsed(input, "materials/Fuzz.json");
    if (!j) return;
    std::string why;
    auto m = zel::PhysicMaterial::fromJson("Fuzz", *j, &why);
    if (!m && why.empty()) zel::fuzz::broken("a refusal without a reason");
    if (m && !(std::isfinite(m->dynamicFriction) && std::isfinite(m->staticFriction) && std::isfinite(m->bounciness)))
        zel::fuzz::broken("a material with a value that is not finite");
}

// An animation clip (assets/anim): what is read is written back and reads again the same way.
ZEL_FUZZ_TARGET(anim_clip) {
    auto j = parsed(input, "anim/fuzz.json");
    if (!j) return;
    zel::ClipRef clip;
    try {
        clip = zel::AnimationClip::fromJson(*j, "fuzz");
    } catch (const zel::ClipError&) {
        return;
    }
    try {
        const json back = clip->toJson();
        if (zel::AnimationClip::fromJson(back, "fuzz")->toJson() != back) zel::fuzz::broken("a clip changed on the way back");
    } catch (const zel::ClipError& e) {
        zel::fuzz::broken(std::string("a clip written back does not read: ") + e.what());
    }
}

// The list of audio clips (assets/audio/clips.json).
ZEL_FUZZ_TARGET(clip_list) {
    auto j = parsed(input, "audio/clips.json");
    if (!j || !j->is_object()) return;
    for (auto& [name, entry] : j->items()) {
        std::string why;
        auto clip = zel::AudioClip::fromListEntry(name, entry, &why);
        if (!clip && why.empty()) zel::fuzz::broken("a refusal without a reason");
        if (clip && !(clip->lengthSeconds() > 0 && clip->frequency() > 0 && clip->channels() > 0 && clip->samples() >= 0))
            zel::fuzz::broken("a clip with an impossible length, rate or channel count");
    }
}

// A sprite sheet (assets/textures/<folder>/sprites.json).
ZEL_FUZZ_TARGET(sprites) {
    auto j = parsed(input, "textures/sprites.json");
    if (!j) return;
    try {
        for (auto& [name, info] : zel::ui::parseSpriteSheet(*j)) {
            if (!std::isfinite(info.size.x) || !std::isfinite(info.size.y)) zel::fuzz::broken("a sprite size not finite");
        }
    } catch (const std::exception&) {
        // FieldError, or the JSON library's own for a missing size: the sheet is refused.
    }
}

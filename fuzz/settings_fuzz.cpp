// The settings files (assets/config): the ad network's, the remote configuration service's and
// the ads facade's, whose keys are fields of the facade read through the type registry. Whatever
// the input, each reader takes it or refuses it with its own error; nothing else escapes.
#include "fuzz_json.h"

#include "platform/core/world.h"
#include "platform/reflect/registry.h"
#include "platform/sdk/ads.h"
#include "platform/sdk/remote_config.h"
#include "services/AdsManager.h"

namespace {
struct NoRefs : zel::ReadContext {
    zel::GameObject* resolve(const nlohmann::json&) override { throw zel::FieldError("no references in a settings file"); }
};
}  // namespace

ZEL_FUZZ_TARGET(settings) {
    auto j = zel::fuzz::parsedJson(input, "config/settings.json");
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

// remote_config.json in the data folder, and how its values read.
#include "fuzz_json.h"

#include "platform/sdk/remote_config.h"

#include <cmath>

ZEL_FUZZ_TARGET(remote_config) {
    auto j = zel::fuzz::parsedJson(input, "remote_config.json");
    if (!j) return;
    std::map<std::string, zel::sdk::ConfigDefault> values;
    try {
        values = zel::sdk::parseRemoteConfigValues(*j, "remote_config.json");
    } catch (const std::runtime_error&) {
        // A std::runtime_error is the expected refusal; an exception not derived from it leaves
        // the target uncaught.
        return;
    }
    for (auto& [key, v] : values) {
        const auto read = zel::sdk::configValueOf(v, zel::sdk::ValueSource::RemoteValue);
        // The finite check covers only entries stored as double, since DoubleValue of an entry of
        // another type carries no such promise here.
        if (std::holds_alternative<double>(v) && !std::isfinite(read.DoubleValue))
            zel::fuzz::broken("a number read back not finite");
    }
}

#pragma once
// Settings files under assets/config/<name>.json (one JSON object each). A file of the same name
// in the data directory's config/ folder overrides keys of the shipped one. In a browser page the
// page may set keys for the device in between (the touch controls on a touch screen).
//
// Each file's keys are described once, by whoever reads them (ZEL_CONFIG_FILE next to the
// reader): the kind of each value, a number's range, and for a list or object the rules its own
// reader keeps. The shipped file must keep its description: a key it does not describe or a value
// of the wrong kind is an error naming the file and the key (App checks them all at start-up).
// The override, which a player may edit, falls back key by key: a key that breaks the
// description is logged as a warning naming it and the shipped value stays. Readers then get
// values of the described kinds; the getters never throw.
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zel {

struct ConfigKey {
    enum class Kind { Bool, Number, Integer, String, Object, List };
    std::string name;
    Kind kind = Kind::String;
    double lo = -std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::max();  // numbers
    // Deeper rules of an object or a list (usually its reader run on it); throws with the reason.
    std::function<void(const nlohmann::json&)> check = {};
};

class Config {
public:
    // The merged settings of one file; an empty object when neither exists. Throws SceneError when
    // the shipped file cannot be read or breaks its description.
    static const nlohmann::json& file(const std::string& name);
    // A value of the kind asked for, or `def` (absent, or of another kind: logged once).
    static std::string getString(const std::string& name, const std::string& key, const std::string& def);
    static double getNumber(const std::string& name, const std::string& key, double def);
    static bool getBool(const std::string& name, const std::string& key, bool def);
    // Forgets what was read (tests change the files between runs).
    static void reset();

    // Describes the keys of assets/config/<name>.json (once per file, at start-up).
    static bool describe(const std::string& name, std::vector<ConfigKey> keys);
    // Reads every described file; throws SceneError (file and key) at the first shipped file that
    // breaks its description.
    static void checkAll();
    // Why `value` breaks `key`'s description; empty when it keeps it.
    static std::string problem(const ConfigKey& key, const nlohmann::json& value);
};

}  // namespace zel

#define ZEL_CONFIG_CONCAT_(a, b) a##b
#define ZEL_CONFIG_CONCAT(a, b) ZEL_CONFIG_CONCAT_(a, b)
// Describes a settings file where its reader lives:
//   ZEL_CONFIG_FILE("game", {{"touch_controls", ConfigKey::Kind::Bool}, ...});
#define ZEL_CONFIG_FILE(NAME, ...)                                                         \
    [[maybe_unused]] static const bool ZEL_CONFIG_CONCAT(zel_config_described_, __COUNTER__) = \
        ::zel::Config::describe(NAME, __VA_ARGS__)

/*
 * Loads a named settings file in layers, caches the merged object and hands out typed values from
 * it. Config::file() starts from the shipped file, lays the page's keys and then the player's
 * override over it, and keeps the result until reset(). Descriptions have to be registered before
 * a file's first read, because values are checked only while they are loaded. A fault in the
 * shipped file throws, while one in a later layer costs a warning. The getters go through
 * valueOf(), which turns a throw into a log line and the caller's default. One mutex guards the
 * cache, descriptions and complaints.
 */
#include "platform/scene/config.h"

#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/json_file.h"
#include "platform/store/atomic_file.h"

#include <map>
#include <mutex>
#include <set>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#include <cstdlib>
#endif

namespace zel {

using nlohmann::json;

namespace {
std::recursive_mutex g_mutex;  // a key's check may read another settings file
std::map<std::string, json>& cache() {
    static std::map<std::string, json> c;
    return c;
}
std::map<std::string, std::vector<ConfigKey>>& descriptions() {
    // Built on first use, because ZEL_CONFIG_FILE calls describe() from static initialisers and
    // their order across source files is not fixed.
    static std::map<std::string, std::vector<ConfigKey>> d;
    return d;
}
// What a getter already complained about, so that a frame's reads do not fill the log.
std::set<std::string>& complained() {
    // Holds "name" for a file that failed to load and "name/key" for a value of the wrong kind, so
    // the two are silenced separately.
    static std::set<std::string> c;
    return c;
}

// Null means that nobody described the file, and its keys are then taken unchecked. That differs
// from an empty list, under which each key is unknown.
const std::vector<ConfigKey>* descriptionOf(const std::string& name) {
    auto it = descriptions().find(name);
    return it == descriptions().end() ? nullptr : &it->second;
}

// The first match wins, so a second description of the same key has no effect.
const ConfigKey* keyOf(const std::vector<ConfigKey>& keys, const std::string& k) {
    for (const ConfigKey& key : keys)
        if (key.name == k) return &key;
    return nullptr;
}

std::string keyList(const std::vector<ConfigKey>& keys) {
    std::string out;
    for (const ConfigKey& k : keys) out += (out.empty() ? "" : ", ") + k.name;
    return out;
}

// The shipped file: it must keep its description.
json readShipped(const std::string& name, const std::filesystem::path& p) {
    // A missing shipped file is no error: the layers above it may still supply keys, and the
    // getters fall back to their defaults.
    if (fileKind(p) == FileKind::Missing) return json::object();
    json j = readJsonFile(p);
    if (!j.is_object()) throw SceneError(p.string() + ": a settings file holds one JSON object");
    const std::vector<ConfigKey>* keys = descriptionOf(name);
    if (!keys) return j;
    // Only keys present in the file are checked. A described key that is absent passes here, and
    // its reader gets the default.
    for (auto& [k, v] : j.items()) {
        const ConfigKey* key = keyOf(*keys, k);
        if (!key) throw SceneError(p.string() + ": unknown key '" + k + "' (the file holds " + keyList(*keys) + ")");
        const std::string why = Config::problem(*key, v);
        if (!why.empty()) throw SceneError(p.string() + ": " + k + ": " + why);
    }
    return j;
}

void mergeChecked(const std::string& name, const std::string& source, const json& local, json& merged);

// The player's override: each key that keeps the description replaces the shipped one; the rest
// are warnings naming them.
void applyOverride(const std::string& name, const std::filesystem::path& p, json& merged) {
    if (fileKind(p) == FileKind::Missing) return;
    json local;
    try {
        local = readJsonFile(p);
    } catch (const SceneError& e) {
        // A broken override must not stop the game, so the fault ends here and `merged` keeps what
        // the earlier layers gave it.
        log::warn("settings override {}; using the game's settings", e.what());
        return;
    }
    if (!local.is_object()) {
        log::warn("settings override {}: a settings file holds one JSON object; using the game's settings", p.string());
        return;
    }
    mergeChecked(name, p.string(), local, merged);
}

// Keys of `local` (read from `source`) over `merged`, each that keeps the description; the rest are
// warnings naming them.
void mergeChecked(const std::string& name, const std::string& source, const json& local, json& merged) {
    const std::vector<ConfigKey>* keys = descriptionOf(name);
    for (auto& [k, v] : local.items()) {
        const ConfigKey* key = keys ? keyOf(*keys, k) : nullptr;
        // An empty reason means the key is accepted, which is also the outcome for a file without
        // a description. The order of the tests matters: `key` is dereferenced only once it is
        // known to be there.
        const std::string why = !keys ? "" : !key ? "unknown key (the file holds " + keyList(*keys) + ")" : Config::problem(*key, v);
        if (why.empty()) {
            // The value is replaced whole. An object or a list from the override does not blend
            // with the one below it, so it has to carry all its entries.
            merged[k] = v;
            continue;
        }
        // The value that stays is quoted in the warning if its text has at most 40 characters.
        // With 0.8 below and an upper bound of 1, an override of 3 is refused and the message ends
        // in "using the game's value 0.8".
        const auto shipped = merged.find(k);
        const std::string value = shipped == merged.end() ? "" : shipped->dump();
        log::warn("settings override {}: {}: {}; {}", source, k, why,
                  shipped == merged.end() ? std::string("ignored")
                                          : "using the game's value" + (value.size() <= 40 ? " " + value : std::string()));
    }
}

#if defined(__EMSCRIPTEN__)
// Keys the page decided for this device (web/page/zelvaro-page.js: the touch controls on for a
// touch screen): a JSON object, or null.
EM_JS(char*, zel_page_device_config, (const char* name), {
    var all = Module.zelvaroDeviceConfig;
    var one = all && all[UTF8ToString(name)];
    if (!one) return 0;
    var text = JSON.stringify(one);
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

// The page's text was allocated with _malloc on the script side, so it is released here with free
// once parsed. Parsing runs without exceptions: malformed text gives a discarded value, which is
// not an object and is dropped.
void applyDevice(const std::string& name, json& merged) {
    char* text = zel_page_device_config(name.c_str());
    if (!text) return;
    json device = json::parse(text, nullptr, false);
    std::free(text);
    if (device.is_object()) mergeChecked(name, "of the page for " + name, device, merged);
}
#else
void applyDevice(const std::string&, json&) {}
#endif

// Returns a pointer into the cached object, good until reset(), or null if the key is absent or
// the file failed to load. A failed file is not cached, so each later get tries it again;
// `complained` keeps that to one log line. A JSON null counts as present and ends up in
// wrongKind().
const json* valueOf(const std::string& name, const std::string& key) {
    try {
        const json& f = Config::file(name);
        auto it = f.find(key);
        return it == f.end() ? nullptr : &*it;
    } catch (const std::exception& e) {
        std::lock_guard lock(g_mutex);
        if (complained().insert(name).second) log::error("settings {}: {}", name, e.what());
        return nullptr;
    }
}

void wrongKind(const std::string& name, const std::string& key, const char* want, const json& got) {
    std::lock_guard lock(g_mutex);
    if (complained().insert(name + "/" + key).second)
        log::error("settings {}.json: {}: expected {}, got {}; using the default", name, key, want, jsonKind(got));
}
}  // namespace

// Calls for the same name add up, so several readers can each describe their own keys of one file.
// The result exists only to give the macro's static bool an initialiser.
bool Config::describe(const std::string& name, std::vector<ConfigKey> keys) {
    std::lock_guard lock(g_mutex);
    auto& list = descriptions()[name];
    for (ConfigKey& k : keys) list.push_back(std::move(k));
    return true;
}

std::string Config::problem(const ConfigKey& key, const json& v) {
    using K = ConfigKey::Kind;
    switch (key.kind) {
        case K::Bool:
            if (!v.is_boolean()) return "expected a bool, got " + jsonKind(v);
            break;
        case K::Number:
        case K::Integer:
            // An integer key wants a JSON integer: 5 passes and 5.0 does not. A number key takes
            // both.
            if (key.kind == K::Integer ? !v.is_number_integer() : !v.is_number())
                return std::string("expected ") + (key.kind == K::Integer ? "an integer" : "a number") + ", got " + jsonKind(v);
            // Both bounds are inclusive. The test is negated so that a value which compares false
            // with everything would count as outside.
            if (!(v.get<double>() >= key.lo && v.get<double>() <= key.hi)) return v.dump() + " is outside " + rangeText(key.lo, key.hi);
            break;
        case K::String:
            if (!v.is_string()) return "expected a string, got " + jsonKind(v);
            break;
        case K::Object:
            if (!v.is_object()) return "expected an object, got " + jsonKind(v);
            break;
        case K::List:
            if (!v.is_array()) return "expected a list, got " + jsonKind(v);
            break;
    }
    // Runs after the kind and range tests, so a check can rely on the kind it was declared with.
    // Whatever std::exception it throws becomes the reason.
    if (key.check) {
        try {
            key.check(v);
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    return {};
}

const json& Config::file(const std::string& name) {
    // Held for the whole load, so two threads cannot read the same file at once. A check may call
    // back in for another file, but not for its own: that one is not cached yet, and its load
    // would start over without end.
    std::lock_guard lock(g_mutex);
    auto it = cache().find(name);
    if (it != cache().end()) return it->second;
    json merged = readShipped(name, assetsDir() / "config" / (name + ".json"));
    // Later layers win, so the player's own choice overrides what the page decided for the device.
    applyDevice(name, merged);
    applyOverride(name, persistentDataPath() / "config" / (name + ".json"), merged);
    // Stored only when all layers are done; a throw above leaves no entry. Map elements stay put
    // as others are added, so the returned reference lasts until reset().
    return cache()[name] = std::move(merged);
}

void Config::checkAll() {
    std::vector<std::string> names;
    {
        // The names are copied so that the description map is not being walked while files load
        // and their checks run.
        std::lock_guard lock(g_mutex);
        for (auto& [name, keys] : descriptions()) names.push_back(name);
    }
    for (const std::string& name : names) file(name);
}

std::string Config::getString(const std::string& name, const std::string& key, const std::string& def) {
    const json* v = valueOf(name, key);
    if (!v) return def;
    if (!v->is_string()) {
        wrongKind(name, key, "a string", *v);
        return def;
    }
    return v->get<std::string>();
}

double Config::getNumber(const std::string& name, const std::string& key, double def) {
    const json* v = valueOf(name, key);
    if (!v) return def;
    // Integers are accepted too: a stored 3 comes back as 3.0.
    if (!v->is_number()) {
        wrongKind(name, key, "a number", *v);
        return def;
    }
    return v->get<double>();
}

bool Config::getBool(const std::string& name, const std::string& key, bool def) {
    const json* v = valueOf(name, key);
    if (!v) return def;
    // Numbers do not stand in for bools: a stored 1 is reported and gives `def`.
    if (!v->is_boolean()) {
        wrongKind(name, key, "a bool", *v);
        return def;
    }
    return v->get<bool>();
}

// Ends the life of references obtained from file(). Descriptions stay, since they are registered
// just once, and cleared complaints can be logged again.
void Config::reset() {
    std::lock_guard lock(g_mutex);
    cache().clear();
    complained().clear();
}

}  // namespace zel

/*
 * Reads settings files on first use and keeps the merged result in a cache shared by all threads
 * under one mutex. The typed getters all go through file(), then look up one key.
 */
#include "platform/scene/config.h"

#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/scene/json_file.h"
#include "platform/store/atomic_file.h"

#include <map>
#include <mutex>

namespace zel {

using nlohmann::json;

namespace {
std::mutex g_mutex;
// A map keeps its entries in place as others are added, so references handed out by file() last
// until reset().
std::map<std::string, json>& cache() {
    static std::map<std::string, json> c;
    return c;
}

json readObject(const std::filesystem::path& p) {
    if (fileKind(p) == FileKind::Missing) return json::object();
    json j = readJsonFile(p);
    if (!j.is_object()) throw SceneError(p.string() + ": a settings file holds one JSON object");
    return j;
}
}  // namespace

// The lock is held while reading, so two threads cannot load the same file twice. If reading
// throws, nothing is cached and the next call tries again.
const json& Config::file(const std::string& name) {
    std::lock_guard lock(g_mutex);
    auto it = cache().find(name);
    if (it != cache().end()) return it->second;
    json merged = readObject(assetsDir() / "config" / (name + ".json"));
    json local = readObject(persistentDataPath() / "config" / (name + ".json"));
    // Replaces whole top-level values: {"a": {"x": 1, "y": 2}} with a local {"a": {"x": 5}} gives
    // {"a": {"x": 5}}.
    for (auto& [k, v] : local.items()) merged[k] = v;
    return cache()[name] = std::move(merged);
}

std::string Config::getString(const std::string& name, const std::string& key, const std::string& def) {
    const json& f = file(name);
    auto it = f.find(key);
    // The default covers only an absent key; a wrong type, null included, throws.
    if (it == f.end()) return def;
    if (!it->is_string()) throw SceneError(name + ".json: " + key + ": expected a string");
    return it->get<std::string>();
}

double Config::getNumber(const std::string& name, const std::string& key, double def) {
    const json& f = file(name);
    auto it = f.find(key);
    if (it == f.end()) return def;
    if (!it->is_number()) throw SceneError(name + ".json: " + key + ": expected a number");
    return it->get<double>();
}

bool Config::getBool(const std::string& name, const std::string& key, bool def) {
    const json& f = file(name);
    auto it = f.find(key);
    if (it == f.end()) return def;
    if (!it->is_boolean()) throw SceneError(name + ".json: " + key + ": expected a bool");
    return it->get<bool>();
}

void Config::reset() {
    std::lock_guard lock(g_mutex);
    cache().clear();
}

}  // namespace zel

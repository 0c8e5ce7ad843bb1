/*
 * Loads surface materials by name and keeps one shared instance per assets folder and name. load()
 * vets the name, looks in the cache, and on a miss reads the file and hands its JSON to
 * fromJson(), which leaves the default for a key that is absent. Failures return null with a
 * reason and are not cached, so a later call tries the file again. combine() stands apart: it
 * merges the figures of two touching surfaces.
 */
#include "platform/physics/physic_material.h"

#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/scene/json_file.h"
#include "platform/store/atomic_file.h"

#include <fstream>
#include <map>
#include <mutex>

namespace zel {

namespace {
std::mutex g_mutex;
std::map<std::string, std::shared_ptr<PhysicMaterial>> g_cache;  // key: assets folder + '\n' + name

// The name becomes part of a file path, so whatever could lead out of the materials folder is
// refused before the path is formed. `error` may be null.
bool plainName(const std::string& n, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (n.empty()) return fail("empty name");
    if (n.size() > 200) return fail("name too long");
    if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos) return fail("names may not contain folders");
    if (n == "." || n == ".." || n.find("..") != std::string::npos) return fail("names may not contain \"..\"");
    for (unsigned char ch : n) {
        if (ch < 0x20) return fail("control character in name");
    }
    return true;
}

// Accepts the number or the exact name, case included; "average" is refused. `out` is written only
// on success.
bool readCombine(const nlohmann::json& j, PhysicMaterialCombine& out) {
    if (j.is_number_integer()) {
        long long v = j.get<long long>();
        if (v < 0 || v > 3) return false;
        out = static_cast<PhysicMaterialCombine>(v);
        return true;
    }
    if (!j.is_string()) return false;
    static const char* names[] = {"Average", "Minimum", "Multiply", "Maximum"};
    for (int i = 0; i < 4; ++i) {
        if (j.get<std::string>() == names[i]) {
            out = static_cast<PhysicMaterialCombine>(i);
            return true;
        }
    }
    return false;
}
}  // namespace

std::shared_ptr<PhysicMaterial> PhysicMaterial::load(const std::string& name, std::string* error) {
    if (!plainName(name, error)) return nullptr;
    const auto dir = assetsDir();
    // Control characters were refused above, so the name holds no newline and the last one in the
    // key marks where the folder ends.
    const std::string key = dir.string() + '\n' + name;
    // Held while the file is read too, so two threads asking for the same material end up with one
    // instance.
    std::lock_guard lock(g_mutex);
    if (auto it = g_cache.find(key); it != g_cache.end()) return it->second;
    auto fail = [&](const std::string& why) -> std::shared_ptr<PhysicMaterial> {
        if (error) *error = why;
        return nullptr;
    };
    const std::filesystem::path file = dir / "materials" / (name + ".json");
    if (fileKind(file) == FileKind::Missing) return fail("no file materials/" + name + ".json");
    nlohmann::json j;
    try {
        j = readJsonFile(file);
    } catch (const SceneError& e) {
        return fail(e.what());
    }
    auto m = fromJson(name, j, error);
    if (m) g_cache[key] = m;
    return m;
}

std::shared_ptr<PhysicMaterial> PhysicMaterial::fromJson(const std::string& name, const nlohmann::json& j, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<PhysicMaterial> {
        if (error) *error = why;
        return nullptr;
    };
    if (!j.is_object()) return fail("materials/" + name + ".json is not a JSON object");
    auto m = std::make_shared<PhysicMaterial>(name);
    auto num = [&](const char* k, float& v, float lo, float hi) {
        if (!j.contains(k)) return true;
        if (!j[k].is_number()) return false;
        double d = j[k].get<double>();
        // Written as a negated range test so that a NaN fails as well. A bounciness of 1.5 is
        // refused rather than clamped.
        if (!(d >= lo && d <= hi)) return false;
        v = static_cast<float>(d);
        return true;
    };
    if (!num("dynamicFriction", m->dynamicFriction, 0, 1e6f) || !num("staticFriction", m->staticFriction, 0, 1e6f) ||
        !num("bounciness", m->bounciness, 0, 1))
        return fail("materials/" + name + ".json: friction must be a number >= 0, bounciness 0..1");
    // contains() has to come first: reading an absent key of a const JSON object with [] is not
    // allowed.
    if ((j.contains("frictionCombine") && !readCombine(j["frictionCombine"], m->frictionCombine)) ||
        (j.contains("bounceCombine") && !readCombine(j["bounceCombine"], m->bounceCombine)))
        return fail("materials/" + name + ".json: unknown combine mode");
    return m;
}

void PhysicMaterial::clearCache() {
    // Materials in use live on through their holders' pointers; a later load() of the same name
    // makes a new instance.
    std::lock_guard lock(g_mutex);
    g_cache.clear();
}

float PhysicMaterial::combine(float a, PhysicMaterialCombine ma, float b, PhysicMaterialCombine mb) {
    // The enum values are in order of strength, so the larger one wins: 0.6 with Average against
    // 0.2 with Multiply gives 0.12.
    switch (std::max(ma, mb)) {
        case PhysicMaterialCombine::Average: return (a + b) * 0.5f;
        case PhysicMaterialCombine::Minimum: return std::min(a, b);
        case PhysicMaterialCombine::Multiply: return a * b;
        case PhysicMaterialCombine::Maximum: return std::max(a, b);
    }
    return (a + b) * 0.5f;
}

}  // namespace zel

/*
 * Reads the style sheet once per assets folder and replaces "$" strings in JSON values with what
 * the sheet holds. resolve walks a value, and for each reference asks lookup, which searches the
 * cached sheet, then resolves the result in turn, since a style value may itself be a reference.
 * The cache is shared by all callers behind one mutex.
 */
#include "platform/scene/style.h"

#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/scene/json_file.h"
#include "platform/store/atomic_file.h"

#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

namespace zel::style {

using nlohmann::json;

namespace {

struct Cache {
    std::mutex mutex;
    std::map<std::filesystem::path, json> sheets;
};
Cache& cache() {
    static Cache c;
    return c;
}

// A lone "$" and anything starting with "$$" are not references.
bool isReference(const json& v) {
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    return s.size() > 1 && s[0] == '$' && s[1] != '$';
}

// Walks one object key per dotted part: "type.title.size" takes three steps. Arrays cannot be
// entered, and an empty part is looked up as an empty key.
const json* at(const json& root, const std::string& path) {
    const json* node = &root;
    size_t from = 0;
    while (from <= path.size()) {
        const size_t dot = path.find('.', from);
        const std::string key = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        if (!node->is_object()) return nullptr;
        auto it = node->find(key);
        if (it == node->end()) return nullptr;
        node = &*it;
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    return node;
}

}  // namespace

const json& sheet() {
    Cache& c = cache();
    // Held while the file is read too, so two threads asking at once do not both load it.
    std::lock_guard lock(c.mutex);
    const std::filesystem::path file = assetsDir() / "style" / "ui.json";
    auto it = c.sheets.find(file);
    if (it != c.sheets.end()) return it->second;
    json j = json::object();
    if (fileKind(file) != FileKind::Missing) {
        try {
            j = readJsonFile(file);
            if (!j.is_object()) throw std::runtime_error("the style sheet must be a JSON object");
        } catch (const std::exception& e) {
            log::error("{}: {}", file.string(), e.what());
            // The empty object is cached like a good sheet, so a broken file is logged once and
            // not on each lookup.
            j = json::object();
        }
    }
    // Map entries do not move when others are added, so the returned reference stays valid after
    // the lock is released, until clearCache.
    return c.sheets.emplace(file, std::move(j)).first->second;
}

std::optional<json> lookup(const std::string& path) {
    const json& s = sheet();
    // The contains test is required: reading an absent key from a const json object is undefined.
    const json* palette = s.contains("palette") ? &s["palette"] : nullptr;
    // A plain name is a colour first ("$panel"); a dotted path a section's value first.
    const bool plain = path.find('.') == std::string::npos;
    if (plain && palette) {
        if (const json* v = at(*palette, path)) return *v;
    }
    if (const json* v = at(s, path)) return *v;
    if (!plain && palette) {
        if (const json* v = at(*palette, path)) return *v;
    }
    return std::nullopt;
}

bool hasReferences(const json& value) {
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        // Also true for "$$", because resolve still has to strip the first "$" there.
        return !s.empty() && s[0] == '$';
    }
    if (value.is_array() || value.is_object()) {
        for (const json& v : value) {
            if (hasReferences(v)) return true;
        }
    }
    return false;
}

namespace {
// References may fan out (a list of references to lists of references): the values made are
// counted, so that a sheet cannot expand one field into billions.
constexpr std::size_t kMaxResolvedValues = 100000;

// depth counts references followed, not nesting: eight in a row resolve and a ninth throws, which
// is what ends a loop. made is shared by the whole walk and counts references as well, so
// "$primary" standing for a colour string adds 2.
json resolveAt(const json& value, int depth, std::size_t& made) {
    if (depth > 8) throw std::runtime_error("style values refer to each other in a loop");
    if (++made > kMaxResolvedValues)
        throw std::runtime_error("style values expand to more than " + std::to_string(kMaxResolvedValues) + " values");
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        // "$$5" becomes "$5" and is not looked up again.
        if (s.size() > 1 && s[0] == '$' && s[1] == '$') return s.substr(1);
        if (!isReference(value)) return value;
        auto v = lookup(s.substr(1));
        if (!v) throw std::runtime_error("no style value '" + s.substr(1) + "' in style/ui.json");
        return resolveAt(*v, depth + 1, made);
    }
    if (value.is_array()) {
        json out = json::array();
        for (const json& v : value) out.push_back(resolveAt(v, depth, made));
        return out;
    }
    if (value.is_object()) {
        json out = json::object();
        for (auto& [k, v] : value.items()) out[k] = resolveAt(v, depth, made);
        return out;
    }
    return value;
}
}  // namespace

json resolve(const json& value) {
    std::size_t made = 0;
    return resolveAt(value, 0, made);
}

void clearCache() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    // References obtained from sheet() dangle after this.
    c.sheets.clear();
}

}  // namespace zel::style

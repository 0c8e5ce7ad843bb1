/*
 * Loads template files into unborn object trees and copies such trees, or live ones, into the
 * world. require reads and checks a file on first use, builds its tree, and keeps the root in
 * loaded_ and the settings open to its users in meta_; later calls return the same root. Copying
 * goes through CloneUnborn, which first duplicates the tree and then its component fields, and
 * Instantiate wakes the result when its parent allows it.
 */
#include "platform/scene/templates.h"

#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/builder.h"
#include "platform/store/atomic_file.h"

#include <algorithm>
#include <unordered_map>

namespace zel {

using nlohmann::json;

// Returns the shared template itself, not a copy. A name already in loaded_ returns before any
// check or file access, so the nesting rules below apply to first loads.
GameObject& TemplateLibrary::require(const std::string& name, TemplateSize* size) {
    auto it = loaded_.find(name);
    if (it != loaded_.end()) {
        if (size) *size = it->second.size;
        return *it->second.root;
    }
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/')
        throw SceneError("template name '" + name + "' is not a name");
    // Spells out the path for error messages: with A and B being read and A asked for again, it
    // gives "A -> B -> A".
    auto chain = [&](const std::string& last) {
        std::string text;
        for (const std::string& n : loading_) text += n + " -> ";
        return text + last;
    };
    if (std::find(loading_.begin(), loading_.end(), name) != loading_.end())
        throw SceneError("templates include each other: " + chain(name));
    // loading_ does not hold this name yet, so 16 templates may be in progress at once and the
    // 17th is refused.
    if (static_cast<int>(loading_.size()) >= kMaxNesting)
        throw SceneError("templates placed inside templates more than " + std::to_string(kMaxNesting) +
                         " deep: " + chain(name));
    std::filesystem::path file = assetsDir() / "templates" / (name + ".json");
    if (fileKind(file) == FileKind::Missing) throw SceneError("no template named '" + name + "'");
    json j = readJsonFile(file);
    if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array() || j["objects"].size() != 1)
        throw SceneError(file.string() + ": a template holds exactly one root object in \"objects\"");
    Meta meta;
    for (auto& [key, v] : j.items()) {
        if (key == "objects" || key == "about") continue;
        if (key == "params") {
            if (!v.is_object()) throw SceneError(file.string() + ": \"params\" must be an object");
            for (auto& [pname, spec] : v.items()) {
                // A single target is wrapped in a list only for these checks. meta.params keeps
                // the form written in the file, so its readers must accept both an object and a
                // list.
                const json targets = spec.is_array() ? spec : json::array({spec});
                for (const json& t : targets) {
                    if (!t.is_object() || !t.contains("field") || !t["field"].is_string())
                        throw SceneError(file.string() + ": parameter '" + pname + "': each target needs a \"field\"");
                    for (auto& [tk, tv] : t.items()) {
                        if (tk != "path" && tk != "type" && tk != "field" && tk != "activate" && tk != "value")
                            throw SceneError(file.string() + ": parameter '" + pname + "': unknown key '" + tk + "'");
                        // Uses of the template read these as they stand.
                        if ((tk == "path" || tk == "type") && !tv.is_string())
                            throw SceneError(file.string() + ": parameter '" + pname + "': " + tk + ": expected a string");
                        if (tk == "activate" && !tv.is_boolean())
                            throw SceneError(file.string() + ": parameter '" + pname + "': activate: expected a bool");
                    }
                }
            }
            meta.params = v;
        } else if (key == "slot") {
            if (!v.is_string()) throw SceneError(file.string() + ": \"slot\" must be a string");
            meta.slot = v.get<std::string>();
        } else {
            throw SceneError(file.string() + ": unknown key '" + key + "'");
        }
    }
    SceneBuilder builder(world_, file.string());
    std::vector<GameObject*> roots;
    // The name stays in loading_ just while its tree is built, so a nested require for it is
    // recognised as a cycle. Both the normal and the failing path must pop it, or the next attempt
    // to load this template would be reported as including itself.
    loading_.push_back(name);
    try {
        roots = builder.build(j["objects"]);
    } catch (...) {
        loading_.pop_back();
        builder.discard();
        throw;
    }
    loading_.pop_back();
    GameObject& root = *roots.front();
    // The slot is a path in the tree, so it can be checked only once the tree exists. On failure
    // the root is destroyed and nothing is recorded, so a later require reads the file afresh.
    if (!meta.slot.empty() && !root.transform().find(meta.slot)) {
        world_.destroy(root);
        throw SceneError(file.string() + ": slot '" + meta.slot + "' names no object under the root");
    }
    world_.markTemplate(root);
    // A reference into a map stays valid while other entries are added, so entry can still be read
    // below.
    const Loaded& entry = loaded_[name] = {&root, {builder.height(), builder.objectCount()}};
    meta_[name] = std::move(meta);
    if (size) *size = entry.size;
    return root;
}

const TemplateLibrary::Meta& TemplateLibrary::meta(const std::string& name) const {
    // Shared empty result for unknown names; it lets this const method return a reference without
    // inserting anything.
    static const Meta none;
    auto it = meta_.find(name);
    return it == meta_.end() ? none : it->second;
}

// Only SceneError becomes a log line and nullptr; other exception types pass through to the
// caller.
GameObject* TemplateLibrary::load(const std::string& name) {
    try {
        return &require(name);
    } catch (const SceneError& e) {
        log::error("{}", e.what());
        return nullptr;
    }
}

// Drops the entry of a template root that is being freed, so require never hands out a dangling
// pointer and loads the file again instead. Objects that are not template roots match nothing.
void TemplateLibrary::onObjectFreed(GameObject& go) {
    for (auto it = loaded_.begin(); it != loaded_.end(); ++it) {
        if (it->second.root == &go) {
            // meta_ goes first because its key is read through the iterator that the next line
            // invalidates.
            meta_.erase(it->first);
            loaded_.erase(it);
            return;
        }
    }
}

GameObject* LoadTemplate(const std::string& name) { return World::current().service<TemplateLibrary>().load(name); }

namespace {

// Copies in two passes. copyTree creates the objects and components and notes each source and its
// copy in map; copyFields then fills the fields. A field may point to an object visited later,
// such as a root's component referring to a grandchild, so no field can be copied before the map
// is complete.
struct Cloner {
    World& world;
    std::unordered_map<Object*, Object*> map;
    std::vector<std::pair<const Component*, Component*>> comps;

    GameObject& copyTree(GameObject& src, Transform* parent) {
        GameObject& dst = world.createObject(src.name(), parent, false);
        map[&src] = &dst;
        dst.setTag(src.tag());
        dst.setLayer(src.layer());
        dst.SetActive(src.activeSelf());
        Transform& t = dst.transform();
        t.setLocalPosition(src.transform().localPosition());
        t.setLocalRotation(src.transform().localRotation());
        t.setLocalScale(src.transform().localScale());
        for (auto& c : src.components()) {
            // Destroyed components, and destroyed children below, are left out of the copy and of
            // map.
            if (c->isDestroyed()) continue;
            const TypeInfo* type = TypeRegistry::instance().of(*c);
            if (!type || !type->create)
                throw SceneError("cannot copy '" + src.path() + "': its component of type " +
                                 (type ? type->name : c->typeName()) + " is not registered");
            Component& copy = dst.AddComponent(type->create());
            copy.setEnabled(c->enabled());
            map[c.get()] = &copy;
            // The pair is kept so that copyFields can go over the components without walking the
            // tree again.
            comps.emplace_back(c.get(), &copy);
        }
        for (Transform* child : src.transform().children()) {
            if (!child->gameObject().isDestroyed()) copyTree(child->gameObject(), &t);
        }
        return dst;
    }

    void copyFields() {
        RemapFn remap = [this](Object* o) -> Object* {
            auto it = map.find(o);
            // A pointer to something outside the copied tree is not in map and is kept, so the
            // copy shares that target with the source.
            return it == map.end() ? o : it->second;
        };
        for (auto& [src, dst] : comps) {
            // Not null here: copyTree has already looked up the same component and throws for an
            // unregistered type.
            const TypeInfo* type = TypeRegistry::instance().of(*src);
            for (const FieldInfo* f : type->fields()) f->copy(src, dst, remap);
        }
    }
};

}  // namespace

GameObject& CloneUnborn(GameObject& source, Transform* parent) {
    Cloner c{source.world(), {}, {}};
    GameObject& root = c.copyTree(source, parent);
    c.copyFields();
    return root;
}

GameObject& Instantiate(GameObject& source, Transform* parent) {
    GameObject& copy = CloneUnborn(source, parent);
    // Under an unborn parent the copy stays unborn too, and is left to be awakened with the tree
    // it joins.
    if (!parent || parent->gameObject().born()) source.world().awaken(copy);
    return copy;
}

GameObject& Instantiate(GameObject& source, const Vector3& position, const Quaternion& rotation, Transform* parent) {
    GameObject& copy = CloneUnborn(source, parent);
    // Placed before awakening, so the copy's first callbacks already see the requested position
    // and rotation.
    copy.transform().setPosition(position);
    copy.transform().setRotation(rotation);
    if (!parent || parent->gameObject().born()) source.world().awaken(copy);
    return copy;
}

}  // namespace zel

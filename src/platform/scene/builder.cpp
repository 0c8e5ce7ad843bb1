/*
 * Turns a parsed list of scene objects into live objects in a World, in two passes. The first pass
 * walks the JSON recursively, creating objects or cloning templates, recording ids and queueing
 * component field values. The second reads the queued values, so a reference may name an object
 * that comes later in the file, and then runs the checks between fields. Errors leave as a
 * SceneError that starts with the file name, and with the object's path where one is known. After
 * a failed build, discard() can remove the parentless objects already made.
 */
#include "platform/scene/builder.h"

#include "platform/reflect/registry.h"
#include "platform/scene/style.h"
#include "platform/scene/templates.h"

#include <algorithm>
#include <unordered_set>

namespace zel {

using nlohmann::json;

namespace {

// Returns a pointer into o, so it stays usable while o is unchanged. A key present with a JSON
// null still gives a non-null pointer, and the caller's type check then rejects it.
const json* sceneMember(const json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

bool isSceneObjectKey(const std::string& key) {
    // "about": a note to whoever reads the file, as a template file's own "about"; never read.
    static const char* const keys[] = {"id",        "name",     "tag",      "layer",     "active", "transform", "components",
                                       "children",  "template", "overrides", "params",   "ids",    "about"};
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; });
}

std::string scenePathUnder(const Transform* parent, const std::string& name) {
    if (!parent) return name;
    return parent->gameObject().path() + "/" + name;
}

// Counts t itself: null gives 0, a root object 1, its child 2.
int sceneDepthOf(const Transform* t) {
    int d = 0;
    for (; t; t = t->parent()) ++d;
    return d;
}

// A JSON integer as an object id; ids past the signed range would alias negative ones.
bool sceneId(const json& v, long long& out) {
    if (!v.is_number_integer()) return false;
    // Parsed non-negative integers are held as unsigned, so 9223372036854775808 gets this far and
    // would convert to -9223372036854775808. Negative ids are accepted.
    if (v.is_number_unsigned() && v.get<unsigned long long>() > 0x7fffffffffffffffull) return false;
    out = v.get<long long>();
    return true;
}

std::string shortDump(const json& v) {
    std::string shown = v.dump();
    return shown.size() > 60 ? shown.substr(0, 60) + "..." : shown;
}

}  // namespace

// Resolves the references of one file for the field readers.
class BuilderContext : public ReadContext {
public:
    explicit BuilderContext(SceneBuilder& b) : b_(b) {}
    GameObject* resolve(const json& v) override {
        if (v.is_object() && v.contains("ref")) {
            // The contains check above has to come first: operator[] on a const JSON object
            // requires the key to exist.
            const json& id = v["ref"];
            long long n = 0;
            if (!sceneId(id, n)) throw FieldError("a reference id must be an integer, got " + shortDump(id));
            // Holds the ids of plain objects as well as those given to parts of a template clone
            // by applyIds.
            auto it = b_.ids_.find(n);
            if (it == b_.ids_.end()) throw FieldError("dangling reference to id " + id.dump());
            return it->second;
        }
        if (v.is_object() && v.contains("template")) {
            if (!v["template"].is_string()) throw FieldError("a template name must be a string");
            try {
                // Points at the library's object itself; no clone is made here, unlike for an
                // object entry that uses a template.
                return &b_.world_.service<TemplateLibrary>().require(v["template"].get<std::string>());
            } catch (const SceneError& e) {
                // Changed to the error kind the other failures here use; build then puts the
                // object, type and field in front of the message.
                throw FieldError(e.what());
            }
        }
        throw FieldError("expected a reference {\"ref\": id} or {\"template\": name}, got " + shortDump(v));
    }

private:
    SceneBuilder& b_;
};

SceneBuilder::SceneBuilder(World& world, std::string file) : world_(world), file_(std::move(file)) {}

// Throws on every path, so callers can use a pointer or value straight after the check that calls
// this.
void SceneBuilder::fail(const GameObject* at, const std::string& what) const {
    throw SceneError(file_ + ": " + (at ? at->path() + ": " : std::string()) + what);
}

// For errors raised before the object exists: the path is put together from the parent and the
// intended name. Parent "Menu" and name "Play" give "file: Menu/Play: what"; with neither, the
// path part is left out.
void SceneBuilder::failUnder(const Transform* parent, const std::string& name, const std::string& what) const {
    const std::string path = scenePathUnder(parent, name);
    throw SceneError(file_ + ": " + (path.empty() ? "" : path + ": ") + what);
}

std::vector<GameObject*> SceneBuilder::build(const json& objects, Transform* parent) {
    if (!objects.is_array()) fail(nullptr, "\"objects\" must be a list");
    // Depth limits count from the top of the world, while height_ counts from here. Under a parent
    // at depth 2, the listed objects are at depth 3 and have height 1.
    baseDepth_ = sceneDepthOf(parent);
    std::vector<GameObject*> roots;
    roots.reserve(objects.size());
    for (const json& o : objects) roots.push_back(&buildObject(o, parent, baseDepth_ + 1));

    BuilderContext ctx(*this);
    // Entries run in the order they were queued, and for one object that is components, then
    // params, then overrides. When a parameter and an override set the same field, the override is
    // read last and wins.
    for (const PendingFields& p : pending_) {
        const TypeInfo* type = TypeRegistry::instance().of(*p.component);
        for (auto& [key, value] : p.fields->items()) {
            try {
                // Style references are replaced by their values before reading; a value without
                // them is passed on uncopied.
                if (style::hasReferences(value)) readField(*type, p.component, key, style::resolve(value), ctx);
                else readField(*type, p.component, key, value, ctx);
            } catch (const std::exception& e) {
                // Field errors, and whatever a reader let through (the JSON library's own kinds).
                fail(p.object, type->name + "." + key + ": " + e.what());
            }
        }
    }
    // The rules between fields, once every value this file gives a component is in.
    std::unordered_set<const Component*> checked;
    for (const PendingFields& p : pending_) {
        // A component can be queued several times, by its own fields, a parameter and overrides.
        // It is checked once, after the last of them has been read.
        if (!checked.insert(p.component).second) continue;
        const TypeInfo* type = TypeRegistry::instance().of(*p.component);
        try {
            type->checkValues(static_cast<const Component*>(p.component));
        } catch (const std::exception& e) {
            fail(p.object, type->name + "." + e.what());
        }
    }
    // The entries point into the caller's JSON and into owned_, so they must not outlive this
    // call.
    pending_.clear();
    owned_.clear();
    return roots;
}

// built_ holds the objects created without a parent; what was built under a given parent is not in
// it. An object that has since been placed under a born parent is left alone.
void SceneBuilder::discard() {
    for (GameObject* go : built_) {
        if (!go->transform().parent() || !go->transform().parent()->gameObject().born()) world_.destroy(*go);
    }
    built_.clear();
}

// depth is the level this object will occupy, counted from 1 at the world's top.
GameObject& SceneBuilder::buildObject(const json& o, Transform* parent, int depth) {
    if (!o.is_object()) failUnder(parent, "", "an object entry must be a JSON object");
    std::string name = "GameObject";
    if (const json* nameValue = sceneMember(o, "name")) {
        if (!nameValue->is_string()) failUnder(parent, "", "name: expected a string");
        name = nameValue->get<std::string>();
    }
    if (depth > kMaxDepth)
        failUnder(parent, name, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    // Counted before anything is created, so the object that passes the limit is never made.
    if (++objects_ > kMaxObjects)
        failUnder(parent, name, "more than " + std::to_string(kMaxObjects) + " objects in one file");
    try {
        return buildNamed(o, parent, depth, name);
    } catch (const SceneError&) {
        // Errors from nested children pass through here once per level. Rethrowing them unchanged
        // keeps the innermost path and avoids adding a prefix at each level.
        throw;
    } catch (const std::exception& e) {
        // Nothing else may leave the loader: it becomes the file's one-line error here.
        failUnder(parent, name, e.what());
    }
}

GameObject& SceneBuilder::buildNamed(const json& o, Transform* parent, int depth, const std::string& name) {
    // Keys are checked before creation, so a misspelt key leaves no object behind for this entry.
    for (auto& [key, v] : o.items()) {
        if (!isSceneObjectKey(key)) failUnder(parent, name, "unknown key '" + key + "'");
    }

    GameObject* go = nullptr;
    const json* tplName = sceneMember(o, "template");
    if (!tplName && (o.contains("params") || o.contains("ids")))
        failUnder(parent, name, "\"params\" and \"ids\" belong to uses of a template");
    if (tplName) {
        if (!tplName->is_string()) failUnder(parent, name, "template: expected a string");
        GameObject* tpl = nullptr;
        TemplateSize size;
        try {
            tpl = &world_.service<TemplateLibrary>().require(tplName->get<std::string>(), &size);
        } catch (const SceneError& e) {
            failUnder(parent, name, e.what());
        }
        // The clone's root takes level depth itself, hence the -1: at depth 3, a template 4 levels
        // high fills levels 3 to 6, and 3 - 1 + 4 = 6.
        if (depth - 1 + size.height > kMaxDepth)
            failUnder(parent, name,
                      "template '" + tplName->get<std::string>() + "' is " + std::to_string(size.height) +
                          " levels deep: placed here the hierarchy would be deeper than " + std::to_string(kMaxDepth));
        // buildObject has already counted the root, so a template of 5 objects adds 4.
        objects_ += size.objects - 1;
        if (objects_ > kMaxObjects)
            failUnder(parent, name, "more than " + std::to_string(kMaxObjects) + " objects in one file");
        height_ = std::max(height_, depth - 1 + size.height - baseDepth_);
        // Copied unborn: the whole scene awakens together.
        go = &CloneUnborn(*tpl, parent);
        // Without a "name" key, name is the default "GameObject", which would overwrite the name
        // the clone brought along.
        if (o.contains("name")) go->setName(name);
    } else {
        go = &world_.createObject(name, parent, false);
    }
    // Recorded before the steps below, which can throw, so that discard() also finds a half-built
    // object.
    if (!parent) built_.push_back(go);
    height_ = std::max(height_, depth - baseDepth_);

    if (const json* id = sceneMember(o, "id")) {
        long long n = 0;
        if (!sceneId(*id, n)) fail(go, "id: expected an integer, got " + shortDump(*id));
        // emplace leaves an existing entry in place and reports false, which is how a duplicate
        // shows up. Ids from applyIds share this map, so the two kinds cannot collide either.
        if (!ids_.emplace(n, go).second) fail(go, "id " + id->dump() + " is used twice");
    }
    if (const json* tag = sceneMember(o, "tag")) {
        if (!tag->is_string()) fail(go, "tag: expected a string");
        go->setTag(tag->get<std::string>());
    }
    if (const json* layer = sceneMember(o, "layer")) {
        if (!layer->is_number_integer()) fail(go, "layer: expected an integer, got " + shortDump(*layer));
        // The range is tested at full width before the value is narrowed to int. Negative numbers
        // are held as signed, so -1 takes the second branch and fails there.
        if (layer->is_number_unsigned() ? layer->get<unsigned long long>() >= kLayers
                                        : (layer->get<long long>() < 0 || layer->get<long long>() >= kLayers))
            fail(go, "layer: " + layer->dump() + " is outside 0.." + std::to_string(kLayers - 1));
        go->setLayer(layer->get<int>());
    }
    if (const json* active = sceneMember(o, "active")) {
        if (!active->is_boolean()) fail(go, "active: expected a bool");
        go->SetActive(active->get<bool>());
    }
    if (const json* t = sceneMember(o, "transform")) applyTransform(*go, *t);
    // Components go on before params and overrides, so both can target a component added by this
    // same entry.
    if (const json* c = sceneMember(o, "components")) addComponents(*go, *c);
    Transform* under = &go->transform();
    int underDepth = depth;
    if (tplName) {
        const std::string& tname = tplName->get_ref<const std::string&>();
        if (const json* params = sceneMember(o, "params")) applyParams(*go, tname, *params);
        if (const json* ids = sceneMember(o, "ids")) applyIds(*go, *ids);
        const std::string& slot = world_.service<TemplateLibrary>().meta(tname).slot;
        // Children of a template use go under its slot object if it names one that is found,
        // otherwise directly under the clone.
        if (Transform* s = slot.empty() ? nullptr : go->transform().find(slot)) {
            under = s;
            // Counts the steps from the slot up to the clone's root. With the root at depth 2 and
            // the slot at "Panel/Content", underDepth becomes 4 and the children are built at 5.
            for (const Transform* t = s; t && t != &go->transform(); t = t->parent()) ++underDepth;
        }
    }
    // Runs before this entry's children are built, so an override path can't reach them.
    if (const json* ov = sceneMember(o, "overrides")) applyOverrides(*go, *ov);
    if (const json* children = sceneMember(o, "children")) {
        if (!children->is_array()) fail(go, "children: expected a list");
        for (const json& c : *children) buildObject(c, under, underDepth + 1);
    }
    return *go;
}

// Each given parameter is written to one or more targets inside the clone. "active" targets take
// effect at once; component fields are queued for build. Parameters not given leave the clone as
// the template made it.
void SceneBuilder::applyParams(GameObject& go, const std::string& templateName, const json& params) {
    if (!params.is_object()) fail(&go, "params: expected an object");
    const json& specs = world_.service<TemplateLibrary>().meta(templateName).params;
    for (auto& [name, value] : params.items()) {
        if (!specs.contains(name)) {
            std::string known;
            for (auto& [k, v] : specs.items()) known += (known.empty() ? "" : ", ") + k;
            fail(&go, "template '" + templateName + "' has no parameter '" + name + "'" +
                          (known.empty() ? "" : " (it has: " + known + ")"));
        }
        // The template checked its targets when it was loaded (templates.cpp).
        const json& spec = specs[name];
        // A spec is either a single target or a list; wrapping the single one lets one loop handle
        // both.
        const json targets = spec.is_array() ? spec : json::array({spec});
        for (const json& t : targets) {
            GameObject* target = &go;
            const std::string rel = t.value("path", std::string());
            if (!rel.empty()) {
                Transform* tr = go.transform().find(rel);
                if (!tr) fail(&go, "parameter '" + name + "': path '" + rel + "' names no child");
                target = &tr->gameObject();
            }
            // Switches the target on whenever the parameter is given, whatever its value.
            if (t.value("activate", false)) target->SetActive(true);
            const std::string field = t["field"].get<std::string>();
            if (!t.contains("type")) {
                if (field != "active") fail(&go, "parameter '" + name + "': a target without a type can only set \"active\"");
                const json& given = t.contains("value") ? t["value"] : value;
                // This value never goes through pending_, so its style references must be resolved
                // here.
                const json v = style::hasReferences(given) ? style::resolve(given) : given;
                if (!v.is_boolean()) fail(target, "parameter '" + name + "': expected a bool");
                target->SetActive(v.get<bool>());
                continue;
            }
            const std::string typeName = t["type"].get<std::string>();
            Component* comp = target->GetComponentByTypeName(typeName);
            if (!comp) fail(target, "parameter '" + name + "': no component '" + typeName + "'");
            // A target with a "value" of its own writes that whenever the parameter is given.
            owned_.push_back(json{{field, t.contains("value") ? t["value"] : value}});
            // The queue needs a JSON object of fields, which a parameter lacks, so owned_ keeps a
            // one-field object for it. The pointer is used until build ends, so owned_ must not
            // move its elements as it grows.
            pending_.push_back({comp, &owned_.back(), target});
        }
    }
}

// Gives ids to objects inside a clone so that references can reach them: {"Panel/Ok": 7} makes
// {"ref": 7} resolve to this clone's Ok. An empty path means the clone's root.
void SceneBuilder::applyIds(GameObject& go, const json& ids) {
    if (!ids.is_object()) fail(&go, "ids: expected an object of relative path -> id");
    for (auto& [rel, id] : ids.items()) {
        Transform* tr = rel.empty() ? &go.transform() : go.transform().find(rel);
        if (!tr) fail(&go, "ids: path '" + rel + "' names no child");
        long long n = 0;
        if (!sceneId(id, n)) fail(&go, "ids: the id of '" + rel + "' must be an integer");
        if (!ids_.emplace(n, &tr->gameObject()).second) fail(&go, "id " + id.dump() + " is used twice");
    }
}

void SceneBuilder::applyTransform(GameObject& go, const json& t) {
    if (!t.is_object()) fail(&go, "transform: expected an object");
    for (auto& [key, v] : t.items()) {
        if (key != "position" && key != "rotation" && key != "scale") fail(&go, "transform: unknown key '" + key + "'");
    }
    // Returns false for an absent key, so that part of the transform keeps its current value, such
    // as the one a clone brought from its template.
    auto vec3 = [&](const char* key, Vector3& out) {
        const json* v = sceneMember(t, key);
        if (!v) return false;
        try {
            // Writes three floats starting at x, which relies on x, y and z lying next to each
            // other in Vector3.
            detail::readFloats<3>(&out.x, *v, "[x, y, z]");
        } catch (const FieldError& e) {
            fail(&go, std::string("transform.") + key + ": " + e.what());
        }
        return true;
    };
    Vector3 v;
    if (vec3("position", v)) go.transform().setLocalPosition(v);
    if (vec3("rotation", v)) go.transform().setLocalEulerAngles(v);
    if (vec3("scale", v)) go.transform().setLocalScale(v);
}

void SceneBuilder::addComponents(GameObject& go, const json& list) {
    if (!list.is_array()) fail(&go, "components: expected a list");
    for (const json& c : list) {
        const json* typeValue = c.is_object() ? sceneMember(c, "type") : nullptr;
        if (!typeValue || !typeValue->is_string()) fail(&go, "a component entry needs a \"type\" string");
        const std::string& typeName = typeValue->get_ref<const std::string&>();
        const TypeInfo* type = TypeRegistry::instance().find(typeName);
        if (!type || !type->isComponent) fail(&go, "unknown component type '" + typeName + "'");
        // A type can be registered as a component and still have no create function; calling an
        // empty one below would fail.
        if (!type->create) fail(&go, "component type '" + typeName + "' cannot be created from a file");
        for (auto& [key, v] : c.items()) {
            if (key != "type" && key != "fields" && key != "enabled") fail(&go, typeName + ": unknown key '" + key + "'");
        }
        Component& comp = go.AddComponent(type->create());
        if (const json* enabled = sceneMember(c, "enabled")) {
            if (!enabled->is_boolean()) fail(&go, typeName + ".enabled: expected a bool");
            comp.setEnabled(enabled->get<bool>());
        }
        if (const json* fields = sceneMember(c, "fields")) {
            if (!fields->is_object()) fail(&go, typeName + ".fields: expected an object");
            // Queued rather than read now, because a field may refer to an object not yet built.
            // The pointer leads into the caller's JSON, which must stay unchanged until build
            // returns.
            pending_.push_back({&comp, fields, &go});
        }
    }
}

// Entries apply in list order, so a later one wins over an earlier one for the same setting.
// Transform, active and enabled change at once, while fields wait in the queue.
void SceneBuilder::applyOverrides(GameObject& go, const json& list) {
    if (!list.is_array()) fail(&go, "overrides: expected a list");
    for (const json& ov : list) {
        if (!ov.is_object()) fail(&go, "an override entry must be a JSON object");
        for (auto& [key, v] : ov.items()) {
            if (key != "path" && key != "type" && key != "fields" && key != "enabled" && key != "transform" &&
                key != "active")
                fail(&go, "override: unknown key '" + key + "'");
        }
        GameObject* target = &go;
        if (const json* path = sceneMember(ov, "path")) {
            if (!path->is_string()) fail(&go, "override path: expected a string");
            const std::string& rel = path->get_ref<const std::string&>();
            // A missing path and an empty one both mean the object itself.
            if (!rel.empty()) {
                Transform* t = go.transform().find(rel);
                if (!t) fail(&go, "override path '" + rel + "' names no child");
                target = &t->gameObject();
            }
        }
        // An override may place or switch the object it names, change one of its components, or both.
        if (const json* t = sceneMember(ov, "transform")) applyTransform(*target, *t);
        if (const json* active = sceneMember(ov, "active")) {
            if (!active->is_boolean()) fail(target, "override active: expected a bool");
            target->SetActive(active->get<bool>());
        }
        const json* typeValue = sceneMember(ov, "type");
        if (!typeValue) {
            // Without a type there is no component for these keys to apply to.
            if (ov.contains("fields") || ov.contains("enabled")) fail(target, "an override of fields needs a \"type\" string");
            // An entry that would change nothing is refused rather than ignored.
            if (!ov.contains("transform") && !ov.contains("active"))
                fail(target, "an override needs a \"type\", a \"transform\" or \"active\"");
            continue;
        }
        if (!typeValue->is_string()) fail(target, "override type: expected a string");
        const std::string& typeName = typeValue->get_ref<const std::string&>();
        Component* comp = target->GetComponentByTypeName(typeName);
        if (!comp) fail(target, "override: no component '" + typeName + "'");
        if (const json* fields = sceneMember(ov, "fields")) {
            if (!fields->is_object()) fail(target, typeName + ".fields: expected an object");
            pending_.push_back({comp, fields, target});
        }
        if (const json* enabled = sceneMember(ov, "enabled")) {
            if (!enabled->is_boolean()) fail(target, typeName + ".enabled: expected a bool");
            comp->setEnabled(enabled->get<bool>());
        }
    }
}

}  // namespace zel

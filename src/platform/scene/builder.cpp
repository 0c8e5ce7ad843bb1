#include "platform/scene/builder.h"

#include "platform/reflect/registry.h"
#include "platform/scene/style.h"
#include "platform/scene/templates.h"

#include <fstream>
#include <set>
#include <sstream>

namespace zel {

using nlohmann::json;

json readJsonFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SceneError(path.string() + ": cannot be opened");
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        return json::parse(ss.str());
    } catch (const json::parse_error& e) {
        // e.what() holds the byte position.
        throw SceneError(path.string() + ": malformed JSON: " + e.what());
    }
}

// Resolves the references of one file for the field readers.
class BuilderContext : public ReadContext {
public:
    explicit BuilderContext(SceneBuilder& b) : b_(b) {}
    GameObject* resolve(const json& v) override {
        if (v.is_object() && v.contains("ref")) {
            const json& id = v["ref"];
            if (!id.is_number_integer()) throw FieldError("a reference id must be an integer");
            auto it = b_.ids_.find(id.get<long long>());
            if (it == b_.ids_.end()) throw FieldError("dangling reference to id " + id.dump());
            return it->second;
        }
        if (v.is_object() && v.contains("template")) {
            if (!v["template"].is_string()) throw FieldError("a template name must be a string");
            try {
                return &b_.world_.service<TemplateLibrary>().require(v["template"].get<std::string>());
            } catch (const SceneError& e) {
                throw FieldError(e.what());
            }
        }
        throw FieldError("expected a reference {\"ref\": id} or {\"template\": name}, got " + v.dump());
    }

private:
    SceneBuilder& b_;
};

SceneBuilder::SceneBuilder(World& world, std::string file) : world_(world), file_(std::move(file)) {}

void SceneBuilder::fail(const std::string& path, const std::string& what) const {
    throw SceneError(file_ + ": " + (path.empty() ? "" : path + ": ") + what);
}

std::vector<GameObject*> SceneBuilder::build(const json& objects, Transform* parent) {
    if (!objects.is_array()) fail("", "\"objects\" must be a list");
    std::vector<GameObject*> roots;
    std::string parentPath = parent ? parent->gameObject().path() : "";
    for (const json& o : objects) roots.push_back(&buildObject(o, parent, parentPath));

    BuilderContext ctx(*this);
    for (const PendingFields& p : pending_) {
        const TypeInfo* type = TypeRegistry::instance().of(*p.component);
        for (auto& [key, value] : p.fields->items()) {
            try {
                if (style::hasReferences(value)) readField(*type, p.component, key, style::resolve(value), ctx);
                else readField(*type, p.component, key, value, ctx);
            } catch (const FieldError& e) {
                fail(p.objectPath, type->name + "." + key + ": " + e.what());
            } catch (const std::exception& e) {
                fail(p.objectPath, type->name + "." + key + ": " + e.what());
            }
        }
    }
    pending_.clear();
    owned_.clear();
    return roots;
}

void SceneBuilder::discard() {
    for (GameObject* go : built_) {
        if (!go->transform().parent() || !go->transform().parent()->gameObject().born()) world_.destroy(*go);
    }
    built_.clear();
}

static const std::set<std::string>& objectKeys() {
    static const std::set<std::string> keys = {"id",        "name",       "tag",      "layer",    "active",   "transform",
                                               "components", "children", "template", "overrides", "params", "ids"};
    return keys;
}

GameObject& SceneBuilder::buildObject(const json& o, Transform* parent, const std::string& parentPath) {
    if (!o.is_object()) fail(parentPath, "an object entry must be a JSON object");
    std::string name = "GameObject";
    if (o.contains("name")) {
        if (!o["name"].is_string()) fail(parentPath, "name: expected a string");
        name = o["name"].get<std::string>();
    }
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    for (auto& [key, v] : o.items()) {
        if (!objectKeys().count(key)) fail(path, "unknown key '" + key + "'");
    }

    GameObject* go = nullptr;
    Transform* childParent = nullptr;
    if (!o.contains("template") && (o.contains("params") || o.contains("ids")))
        fail(path, "\"params\" and \"ids\" belong to uses of a template");
    if (o.contains("template")) {
        if (!o["template"].is_string()) fail(path, "template: expected a string");
        GameObject* tpl = nullptr;
        try {
            tpl = &world_.service<TemplateLibrary>().require(o["template"].get<std::string>());
        } catch (const SceneError& e) {
            fail(path, e.what());
        }
        // Copied unborn: the whole scene awakens together.
        go = &CloneUnborn(*tpl, parent);
        if (o.contains("name")) go->setName(name);
    } else {
        go = &world_.createObject(name, parent, false);
    }
    if (!parent) built_.push_back(go);

    if (o.contains("id")) {
        if (!o["id"].is_number_integer()) fail(path, "id: expected an integer");
        long long id = o["id"].get<long long>();
        if (!ids_.emplace(id, go).second) fail(path, "id " + std::to_string(id) + " is used twice");
    }
    if (o.contains("tag")) {
        if (!o["tag"].is_string()) fail(path, "tag: expected a string");
        go->setTag(o["tag"].get<std::string>());
    }
    if (o.contains("layer")) {
        if (!o["layer"].is_number_integer()) fail(path, "layer: expected an integer");
        go->setLayer(o["layer"].get<int>());
    }
    if (o.contains("active")) {
        if (!o["active"].is_boolean()) fail(path, "active: expected a bool");
        go->SetActive(o["active"].get<bool>());
    }
    if (o.contains("transform")) applyTransform(*go, o["transform"], path);
    if (o.contains("components")) addComponents(*go, o["components"], path);
    if (o.contains("template")) {
        const std::string tname = o["template"].get<std::string>();
        if (o.contains("params")) applyParams(*go, tname, o["params"], path);
        if (o.contains("ids")) applyIds(*go, o["ids"], path);
        const std::string& slot = world_.service<TemplateLibrary>().meta(tname).slot;
        if (!slot.empty()) childParent = go->transform().find(slot);
    }
    if (o.contains("overrides")) applyOverrides(*go, o["overrides"], path);
    if (o.contains("children")) {
        if (!o["children"].is_array()) fail(path, "children: expected a list");
        Transform* under = childParent ? childParent : &go->transform();
        const std::string underPath = childParent ? childParent->gameObject().path() : path;
        for (const json& c : o["children"]) buildObject(c, under, childParent ? underPath : path);
    }
    return *go;
}

void SceneBuilder::applyParams(GameObject& go, const std::string& templateName, const json& params, const std::string& path) {
    if (!params.is_object()) fail(path, "params: expected an object");
    const json& specs = world_.service<TemplateLibrary>().meta(templateName).params;
    for (auto& [name, value] : params.items()) {
        if (!specs.contains(name)) {
            std::string known;
            for (auto& [k, v] : specs.items()) known += (known.empty() ? "" : ", ") + k;
            fail(path, "template '" + templateName + "' has no parameter '" + name + "'" +
                           (known.empty() ? "" : " (it has: " + known + ")"));
        }
        const json& spec = specs[name];
        const json targets = spec.is_array() ? spec : json::array({spec});
        for (const json& t : targets) {
            GameObject* target = &go;
            std::string targetPath = path;
            const std::string rel = t.value("path", std::string());
            if (!rel.empty()) {
                Transform* tr = go.transform().find(rel);
                if (!tr) fail(path, "parameter '" + name + "': path '" + rel + "' names no child");
                target = &tr->gameObject();
                targetPath = path + "/" + rel;
            }
            if (t.value("activate", false)) target->SetActive(true);
            const std::string field = t["field"].get<std::string>();
            if (!t.contains("type")) {
                if (field != "active") fail(path, "parameter '" + name + "': a target without a type can only set \"active\"");
                const json v = style::hasReferences(value) ? style::resolve(value) : value;
                if (!v.is_boolean()) fail(targetPath, "parameter '" + name + "': expected a bool");
                target->SetActive(v.get<bool>());
                continue;
            }
            const std::string typeName = t["type"].get<std::string>();
            Component* comp = target->GetComponentByTypeName(typeName);
            if (!comp) fail(targetPath, "parameter '" + name + "': no component '" + typeName + "'");
            owned_.push_back(json{{field, value}});
            pending_.push_back({comp, &owned_.back(), targetPath});
        }
    }
}

void SceneBuilder::applyIds(GameObject& go, const json& ids, const std::string& path) {
    if (!ids.is_object()) fail(path, "ids: expected an object of relative path -> id");
    for (auto& [rel, id] : ids.items()) {
        Transform* tr = rel.empty() ? &go.transform() : go.transform().find(rel);
        if (!tr) fail(path, "ids: path '" + rel + "' names no child");
        if (!id.is_number_integer()) fail(path, "ids: the id of '" + rel + "' must be an integer");
        if (!ids_.emplace(id.get<long long>(), &tr->gameObject()).second)
            fail(path, "id " + std::to_string(id.get<long long>()) + " is used twice");
    }
}

void SceneBuilder::applyTransform(GameObject& go, const json& t, const std::string& path) {
    if (!t.is_object()) fail(path, "transform: expected an object");
    auto vec3 = [&](const char* key, Vector3& out) {
        if (!t.contains(key)) return false;
        const json& v = t[key];
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
            fail(path, std::string("transform.") + key + ": expected [x, y, z]");
        out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
        return true;
    };
    for (auto& [key, v] : t.items()) {
        if (key != "position" && key != "rotation" && key != "scale") fail(path, "transform: unknown key '" + key + "'");
    }
    Vector3 v;
    if (vec3("position", v)) go.transform().setLocalPosition(v);
    if (vec3("rotation", v)) go.transform().setLocalEulerAngles(v);
    if (vec3("scale", v)) go.transform().setLocalScale(v);
}

void SceneBuilder::addComponents(GameObject& go, const json& list, const std::string& path) {
    if (!list.is_array()) fail(path, "components: expected a list");
    for (const json& c : list) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
            fail(path, "a component entry needs a \"type\" string");
        const std::string typeName = c["type"].get<std::string>();
        const TypeInfo* type = TypeRegistry::instance().find(typeName);
        if (!type || !type->isComponent) fail(path, "unknown component type '" + typeName + "'");
        if (!type->create) fail(path, "component type '" + typeName + "' cannot be created from a file");
        for (auto& [key, v] : c.items()) {
            if (key != "type" && key != "fields" && key != "enabled")
                fail(path, typeName + ": unknown key '" + key + "'");
        }
        Component& comp = go.AddComponent(type->create());
        if (c.contains("enabled")) {
            if (!c["enabled"].is_boolean()) fail(path, typeName + ".enabled: expected a bool");
            comp.setEnabled(c["enabled"].get<bool>());
        }
        if (c.contains("fields")) {
            if (!c["fields"].is_object()) fail(path, typeName + ".fields: expected an object");
            pending_.push_back({&comp, &c["fields"], path});
        }
    }
}

void SceneBuilder::applyOverrides(GameObject& go, const json& list, const std::string& path) {
    if (!list.is_array()) fail(path, "overrides: expected a list");
    for (const json& ov : list) {
        if (!ov.is_object()) fail(path, "an override entry must be a JSON object");
        for (auto& [key, v] : ov.items()) {
            if (key != "path" && key != "type" && key != "fields" && key != "enabled" && key != "transform" &&
                key != "active")
                fail(path, "override: unknown key '" + key + "'");
        }
        GameObject* target = &go;
        std::string targetPath = path;
        if (ov.contains("path")) {
            if (!ov["path"].is_string()) fail(path, "override path: expected a string");
            std::string rel = ov["path"].get<std::string>();
            if (!rel.empty()) {
                Transform* t = go.transform().find(rel);
                if (!t) fail(path, "override path '" + rel + "' names no child");
                target = &t->gameObject();
                targetPath = path + "/" + rel;
            }
        }
        // An override may place or switch the object it names, change one of its components, or both.
        if (ov.contains("transform")) applyTransform(*target, ov["transform"], targetPath);
        if (ov.contains("active")) {
            if (!ov["active"].is_boolean()) fail(targetPath, "override active: expected a bool");
            target->SetActive(ov["active"].get<bool>());
        }
        if (!ov.contains("type")) {
            if (ov.contains("fields") || ov.contains("enabled")) fail(targetPath, "an override of fields needs a \"type\" string");
            if (!ov.contains("transform") && !ov.contains("active"))
                fail(targetPath, "an override needs a \"type\", a \"transform\" or \"active\"");
            continue;
        }
        if (!ov["type"].is_string()) fail(targetPath, "override type: expected a string");
        const std::string typeName = ov["type"].get<std::string>();
        Component* comp = target->GetComponentByTypeName(typeName);
        if (!comp) fail(targetPath, "override: no component '" + typeName + "'");
        if (ov.contains("fields")) {
            if (!ov["fields"].is_object()) fail(targetPath, typeName + ".fields: expected an object");
            pending_.push_back({comp, &ov["fields"], targetPath});
        }
        if (ov.contains("enabled")) {
            if (!ov["enabled"].is_boolean()) fail(targetPath, typeName + ".enabled: expected a bool");
            comp->setEnabled(ov["enabled"].get<bool>());
        }
    }
}

}  // namespace zel

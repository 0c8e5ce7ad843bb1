#pragma once
// Builds objects from the JSON of a scene or template file.
//
//   { "objects": [
//       { "id": 1, "name": "Canvas", "tag": "Untagged", "layer": 0, "active": true,
//         "transform": { "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1] },
//         "components": [ { "type": "Canvas", "enabled": true, "fields": { ... } } ],
//         "children": [ ... ] },
//       { "id": 9, "template": "Message", "name": "Toast", "active": false,
//         "overrides": [ { "path": "Panel/Label", "type": "Text", "fields": { "text": "Hi" } },
//                        { "path": "Panel", "transform": { "position": [0, 2, 0] }, "active": false } ] },
//       { "id": 12, "template": "ui/PrimaryButton", "name": "Play", "params": { "label": "Play" },
//         "ids": { "Face/Label": 13 } } ] }
//
// A use of a template may set the template's parameters ("params", see templates.h), give ids
// to objects inside the copy ("ids": relative path -> id) so that references can point at them,
// and add children, which go below the template's slot object. Field values may refer to the
// style sheet ("$primary", see style.h).
//
// References between objects are {"ref": <id>} with ids unique in the file; {"template": "<name>"}
// references a loaded template object. An override names a child of the template copy by its
// path ("" or none: the copy itself) and changes fields of one of its components, its transform
// (the keys given) or its active flag. Objects are built unborn (no callbacks) and all fields
// are read after every object exists, so references may point forward.
#include "platform/core/world.h"
#include "platform/scene/scene_error.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zel {

class SceneBuilder {
public:
    SceneBuilder(World& world, std::string file);

    // Builds every object of `objects` (a JSON array) under `parent`; throws SceneError.
    // Returns the roots built, in file order. Nothing is awakened.
    std::vector<GameObject*> build(const nlohmann::json& objects, Transform* parent = nullptr);

    // Frees what a failed build left behind (unborn objects get no callbacks).
    void discard();

private:
    struct PendingFields {
        Component* component;
        const nlohmann::json* fields;
        std::string objectPath;
    };
    GameObject& buildObject(const nlohmann::json& o, Transform* parent, const std::string& parentPath);
    void applyTransform(GameObject& go, const nlohmann::json& t, const std::string& path);
    void addComponents(GameObject& go, const nlohmann::json& list, const std::string& path);
    void applyOverrides(GameObject& go, const nlohmann::json& list, const std::string& path);
    void applyParams(GameObject& go, const std::string& templateName, const nlohmann::json& params, const std::string& path);
    void applyIds(GameObject& go, const nlohmann::json& ids, const std::string& path);
    [[noreturn]] void fail(const std::string& path, const std::string& what) const;

    World& world_;
    std::string file_;
    std::map<long long, GameObject*> ids_;
    std::vector<PendingFields> pending_;
    std::vector<GameObject*> built_;
    std::deque<nlohmann::json> owned_;  // field lists made from parameters, read with the rest
    friend class BuilderContext;
};

// Reads and parses a JSON file; throws SceneError naming the file.
nlohmann::json readJsonFile(const std::filesystem::path& path);

}  // namespace zel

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
// Any object may also carry "about": a note for whoever reads the file, which the builder skips.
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
//
// Limits, each a clear error rather than a crash or a hang: a hierarchy is at most kMaxDepth
// levels deep (template contents count where they are placed); one file makes at most kMaxObjects
// objects (template copies count); a layer is 0..31; numbers must fit their field's type (see
// field_traits.h); the file itself is held to the limits of json_file.h.
#include "platform/core/world.h"
#include "platform/scene/json_file.h"
#include "platform/scene/scene_error.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace zel {

class SceneBuilder {
public:
    static constexpr int kMaxDepth = 256;
    static constexpr std::size_t kMaxObjects = 100000;
    static constexpr int kLayers = 32;

    SceneBuilder(World& world, std::string file);

    // Builds every object of `objects` (a JSON array) under `parent`; throws SceneError.
    // Returns the roots built, in file order. Nothing is awakened.
    std::vector<GameObject*> build(const nlohmann::json& objects, Transform* parent = nullptr);

    // Frees what a failed build left behind (unborn objects get no callbacks).
    void discard();

    // After a build: the levels of the deepest branch built (1 for objects without children)
    // and the number of objects made, template copies included.
    int height() const { return height_; }
    std::size_t objectCount() const { return objects_; }

private:
    struct PendingFields {
        Component* component;
        const nlohmann::json* fields;
        GameObject* object;  // names the place in an error
    };
    GameObject& buildObject(const nlohmann::json& o, Transform* parent, int depth);
    GameObject& buildNamed(const nlohmann::json& o, Transform* parent, int depth, const std::string& name);
    void applyTransform(GameObject& go, const nlohmann::json& t);
    void addComponents(GameObject& go, const nlohmann::json& list);
    void applyOverrides(GameObject& go, const nlohmann::json& list);
    void applyParams(GameObject& go, const std::string& templateName, const nlohmann::json& params);
    void applyIds(GameObject& go, const nlohmann::json& ids);
    // Object paths are only built for a message: `at` names the object, or `parent` and `name`
    // one not made yet.
    [[noreturn]] void fail(const GameObject* at, const std::string& what) const;
    [[noreturn]] void failUnder(const Transform* parent, const std::string& name, const std::string& what) const;

    World& world_;
    std::string file_;
    std::unordered_map<long long, GameObject*> ids_;
    std::vector<PendingFields> pending_;
    std::vector<GameObject*> built_;
    std::deque<nlohmann::json> owned_;  // field lists made from parameters, read with the rest
    int baseDepth_ = 0;
    int height_ = 0;
    std::size_t objects_ = 0;
    friend class BuilderContext;
};

}  // namespace zel

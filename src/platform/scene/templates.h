#pragma once
// Templates (assets/templates/<name>.json): object trees loaded by name, kept unborn, and copied.
//
// A template file holds one root object and, optionally, what a use of it may set compactly:
//   { "about": "what it is for",
//     "params": { "label": {"path": "Face/Label", "type": "Text", "field": "text"},
//                 "icon":  [{"path": "Face/Icon", "type": "Image", "field": "sprite", "activate": true}],
//                 "shown": {"path": "Badge", "field": "active"} },
//     "slot": "Body",
//     "objects": [ { ... } ] }
// A parameter names one or more targets: a component field at a path under the root ("" or no
// path: the root itself), or the active flag of the object at the path ("field": "active" with
// no type). "activate" also switches the target's object on when the parameter is given; a
// target's own "value" is written in place of the parameter's (an icon that moves the label).
// Children written under a use of the template go below the "slot" object (default: the root).
#include "platform/core/world.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace zel {

// How much a template brings where it is placed.
struct TemplateSize {
    int height = 1;           // levels of its deepest branch, the root's included
    std::size_t objects = 1;  // objects in its tree
};

class TemplateLibrary : public WorldService {
public:
    // Templates placed inside templates: a chain longer than this is an error, and so is a cycle.
    static constexpr int kMaxNesting = 16;

    explicit TemplateLibrary(World& world) : world_(world) {}
    // The loaded template, loading it on first use; nullptr (and a log line) when it cannot be.
    GameObject* load(const std::string& name);
    // Like load, but throws SceneError with the reason. `size`, when given, receives its size.
    GameObject& require(const std::string& name, TemplateSize* size = nullptr);
    void onObjectFreed(GameObject& go) override;

    // What uses of a loaded template may set (see above).
    struct Meta {
        nlohmann::json params = nlohmann::json::object();
        std::string slot;
    };
    // The meta of a template loaded with require/load (empty for any other name).
    const Meta& meta(const std::string& name) const;

private:
    struct Loaded {
        GameObject* root;
        TemplateSize size;
    };
    World& world_;
    std::map<std::string, Loaded> loaded_;
    std::map<std::string, Meta> meta_;
    std::vector<std::string> loading_;  // the chain of templates being read, outermost first
};

// Copies `source` (a template or a live object) with all registered fields; references that
// point inside the copied tree are remapped to the copies. The copy is awakened unless its new
// parent is unborn. It keeps the source's name and active flag.
GameObject& Instantiate(GameObject& source, Transform* parent = nullptr);
GameObject& Instantiate(GameObject& source, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);

// The copy without callbacks: the caller awakens it (World::awaken) when its tree is complete.
GameObject& CloneUnborn(GameObject& source, Transform* parent);

// Loads a template by name and returns it (not a copy), or nullptr.
GameObject* LoadTemplate(const std::string& name);

}  // namespace zel

#pragma once
// Templates (assets/templates/<name>.json): object trees loaded by name, kept unborn, and copied.
#include "platform/core/world.h"

#include <map>
#include <string>

namespace zel {

class TemplateLibrary : public WorldService {
public:
    explicit TemplateLibrary(World& world) : world_(world) {}
    // The loaded template, loading it on first use; nullptr (and a log line) when it cannot be.
    GameObject* load(const std::string& name);
    // Like load, but throws SceneError with the reason.
    GameObject& require(const std::string& name);
    void onObjectFreed(GameObject& go) override;

private:
    World& world_;
    std::map<std::string, GameObject*> loaded_;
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

#pragma once
// The world's rendering state that is not a component: static batches. Reach it with
// world.service<RenderScene>().
#include "platform/core/world.h"
#include "platform/render/render_components.h"

#include <memory>
#include <vector>

namespace zel {

struct StaticBatch {
    Material material;
    std::vector<Ref<MeshRenderer>> members;
    // World-space combination of the members drawn last; rebuilt when `shown` changes.
    std::shared_ptr<Mesh> mesh;
    std::vector<bool> shown;
    bool castShadows = true;
    int layer = 0;
};

class RenderScene : public WorldService {
public:
    explicit RenderScene(World&) {}
    int combine(GameObject& root);
    // Drops dead members and rebuilds the meshes of batches whose shown members changed.
    void refreshBatches();
    const std::vector<StaticBatch>& batches() const { return batches_; }

private:
    std::vector<StaticBatch> batches_;
};

}  // namespace zel

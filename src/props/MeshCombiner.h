#pragma once
// Batches the static scenery under its object into shared draw calls on its first frame.
#include "platform/core/component.h"

namespace zel {

class MeshCombiner : public Component {
public:
    void start() override;
};

}  // namespace zel

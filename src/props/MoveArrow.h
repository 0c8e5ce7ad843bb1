#pragma once
// A scrolling arrow sign: slides its own material's texture along x at `speed` texture widths
// per second (negative scrolls the other way), holding the y offset at 0.
#include "platform/core/component.h"

namespace zel {

class MeshRenderer;
struct Material;

class MoveArrow : public Component {
public:
    float speed = 0;
    // The object's own material (each renderer holds its own, so nothing else scrolls with it).
    Material* mat = nullptr;

    void start() override;
    void update() override;

private:
    Ref<MeshRenderer> renderer_;
};

}  // namespace zel

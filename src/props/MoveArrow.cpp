/*
 * start() finds the renderer and update() shifts its texture by elapsed time, so the scroll rate
 * does not depend on frame rate; without a MeshRenderer nothing moves.
 */
#include "props/MoveArrow.h"

#include "platform/core/game_object.h"
#include "platform/reflect/registry.h"
#include "platform/render/render_components.h"
#include "platform/time/time.h"

namespace zel {

void MoveArrow::start() {
    renderer_ = gameObject().GetComponent<MeshRenderer>();
    mat = renderer_ ? &renderer_->material : nullptr;
}

void MoveArrow::update() {
    if (!renderer_) return;
    mat = &renderer_->material;
    // At speed 0.5, a 0.02 s frame lowers x by 0.01.
    mat->SetTextureOffset({mat->textureOffset.x - Time::deltaTime() * speed, 0.f});
}

ZEL_COMPONENT(MoveArrow, "MoveArrow") { t.field("speed", &MoveArrow::speed); }

}  // namespace zel

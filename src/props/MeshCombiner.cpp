/*
 * Passes its own object to the static batching utility once, from start(), and registers no
 * fields.
 */
#include "props/MeshCombiner.h"

#include "platform/core/game_object.h"
#include "platform/reflect/registry.h"
#include "platform/render/render_components.h"

namespace zel {

void MeshCombiner::start() { StaticBatchingUtility::Combine(gameObject()); }

ZEL_COMPONENT(MeshCombiner, "MeshCombiner") {}

}  // namespace zel

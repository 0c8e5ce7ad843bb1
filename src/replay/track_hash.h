#pragma once
// The hash of a level's track description: the track builder's fields (pieces, props, markers,
// look) and where the road starts. A recording made on another track has another hash.
#include <cstdint>

namespace zel {

class World;

// 0 when the world has no track builder.
uint64_t trackHash(World& world);

}  // namespace zel

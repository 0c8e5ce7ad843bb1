/*
 * Switches the particle object to the requested state, and is registered as a method callable by
 * name.
 */
#include "props/boost_effect.h"

#include "platform/reflect/registry.h"

namespace zel {

void boost_effect::boost_enable(bool status) {
    // Repeating the current status skips SetActive.
    if (boost_particles && boost_particles->activeSelf() != status) boost_particles->SetActive(status);
}

ZEL_COMPONENT(boost_effect, "boost_effect") {
    t.field("boost_particles", &boost_effect::boost_particles);
    t.method("boost_enable", &boost_effect::boost_enable);
}

}  // namespace zel

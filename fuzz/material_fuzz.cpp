// A physics material (assets/materials).
#include "fuzz_json.h"

#include "platform/physics/physic_material.h"

#include <cmath>

ZEL_FUZZ_TARGET(material) {
    auto j = zel::fuzz::parsedJson(input, "materials/Fuzz.json");
    // Input that gives no JSON ends here, so fromJson always gets a document.
    if (!j) return;
    std::string why;
    auto m = zel::PhysicMaterial::fromJson("Fuzz", *j, &why);
    if (!m && why.empty()) zel::fuzz::broken("a refusal without a reason");
    // Only an accepted material is checked: a null m skips the test instead of being dereferenced.
    if (m && !(std::isfinite(m->dynamicFriction) && std::isfinite(m->staticFriction) && std::isfinite(m->bounciness)))
        zel::fuzz::broken("a material with a value that is not finite");
}

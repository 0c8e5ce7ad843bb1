#include "garage/ShowroomCar.h"

#include "data/data_utility.h"
#include "garage/Store_Manager.h"
#include "platform/core/world.h"
#include "platform/scene/templates.h"
#include "platform/reflect/registry.h"
#include "platform/render/render_components.h"
#include "platform/time/time.h"

#include <typeinfo>

namespace zel {

ZEL_COMPONENT(ShowroomCar, "ShowroomCar") {}
ZEL_COMPONENT(ShowroomSlot, "ShowroomSlot") { t.field("prefix", &ShowroomSlot::prefix); }
ZEL_COMPONENT(Turntable, "Turntable") { t.field("degreesPerSecond", &Turntable::degreesPerSecond); }

namespace {

// What a car on show keeps: how it looks.
bool keepsForDisplay(const Component& c) {
    if (dynamic_cast<const MeshFilter*>(&c) || dynamic_cast<const MeshRenderer*>(&c) || dynamic_cast<const Light*>(&c) ||
        dynamic_cast<const ShowroomCar*>(&c) || dynamic_cast<const Turntable*>(&c))
        return true;
    const TypeInfo* type = TypeRegistry::instance().of(c);
    return type && type->name == "CarBodyMesh";  // it has dressed the car already, and may rebuild it
}

void collect(GameObject& go, std::vector<Component*>& out) {
    for (const auto& c : go.components()) out.push_back(c.get());
    for (Transform* child : go.transform().children()) collect(child->gameObject(), out);
}

}  // namespace

int ShowroomCar::makeDisplayOnly(GameObject& root) {
    std::vector<Component*> all;
    collect(root, all);
    int off = 0;
    for (Component* c : all) {
        if (c->isDestroyed() || keepsForDisplay(*c) || !c->enabled()) continue;
        c->setEnabled(false);
        ++off;
    }
    return off;
}

void ShowroomCar::awake() { makeDisplayOnly(gameObject()); }

void ShowroomSlot::start() {
    const int stored = data_utility::instance ? data_utility::instance->current_vehicle : 0;
    // A stored index outside the line-up (a damaged save) shows car 0, as the garage opens on it.
    const int index = stored >= 0 && stored < Store_Manager::kLineUp ? stored : 0;
    GameObject* tpl = world().service<TemplateLibrary>().load(prefix + std::to_string(index));
    if (!tpl) return;
    GameObject& car = Instantiate(*tpl, &transform());
    car.transform().setLocalPosition(Vector3(0.f));
    car.transform().setLocalRotation(quat::identity());
    car.AddComponent<ShowroomCar>();  // before it wakes: it never drives
    car.SetActive(true);
    shown = &car;
}

void Turntable::update() {
    transform().Rotate(Vector3(0.f, degreesPerSecond * Time::unscaledDeltaTime(), 0.f));
}

}  // namespace zel

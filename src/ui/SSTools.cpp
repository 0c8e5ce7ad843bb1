/*
 * Shows a toast by filling in the message template, copying it and timing the copy's removal.
 * ShowMessage() drives the rest: SetPosition() anchors the panel, and RemoveClone() turns the enum
 * into seconds and starts the routine that destroys the copy. The first component to start
 * registers itself as the shared instance.
 */
#include "ui/SSTools.h"

#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/templates.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace zel {

ZEL_COMPONENT(SSTools, "SSTools") {}

void SSTools::start() {
    if (!instance) instance = Ref<SSTools>(this);
}

void SSTools::onDestroy() {
    // Only the registered component clears the reference, so destroying a duplicate leaves it
    // intact.
    if (instance.get() == this) instance = nullptr;
}

void SSTools::SetPosition(ui::RectTransform& rect, Position position) {
    if (position == Position::top) {
        rect.setAnchors({0.5f, 1.f}, {0.5f, 1.f});
        // The anchor is the top edge, so a negative y moves the panel down into the screen.
        rect.setAnchoredPosition({0.5f, -100.f});
    } else {
        rect.setAnchors({0.5f, 0.f}, {0.5f, 0.f});
        rect.setAnchoredPosition({0.5f, 100.f});
    }
}

void SSTools::ShowMessage(const std::string& msg, Position position, Time time) {
    GameObject* tmpl = LoadTemplate("Message");
    if (!tmpl) return;
    Transform& root = tmpl->transform();
    if (root.childCount() < 1) return;
    Transform& panel = *root.child(0);
    auto* rect = panel.gameObject().GetComponent<ui::RectTransform>();
    if (!rect || panel.childCount() < 1 || panel.child(0)->childCount() < 1) return;
    auto* label = panel.child(0)->child(0)->gameObject().GetComponent<ui::Text>();
    if (!label) return;
    // Text and position are written to the template before copying, so the copy is created with
    // both.
    label->setText(msg);
    SetPosition(*rect, position);
    GameObject& clone = Instantiate(*tmpl);
    RemoveClone(clone, time);
}

void SSTools::RemoveClone(GameObject& clone, Time time) {
    float seconds = 3.f;
    if (time == Time::twoSecond) seconds = 2.f;
    else if (time == Time::oneSecond) seconds = 1.f;
    StartRoutine(_destory(seconds, Ref<GameObject>(clone)));
}

Routine SSTools::_destory(float _time, Ref<GameObject> _clone) {
    co_await wait::realtime(_time);
    // The copy may already be gone when the wait ends, hence the check through the reference.
    if (GameObject* go = _clone.get()) world().destroy(*go);
}

}  // namespace zel

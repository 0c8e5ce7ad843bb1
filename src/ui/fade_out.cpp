/*
 * Runs a per-frame countdown as a routine that onEnable() starts from full, then reveals the close
 * buttons and ends.
 */
#include "ui/fade_out.h"

#include "gameplay/Game_Manager.h"
#include "platform/reflect/registry.h"
#include "platform/ui/image.h"

namespace zel {

ZEL_COMPONENT(fade_out, "fade_out") {
    t.field("img", &fade_out::img);
    t.field("fill_amount", &fade_out::fill_amount);
    t.method("_Update", &fade_out::_Update);
}

void fade_out::onEnable() {
    // Reset on each enable, so a reopened dialog counts down from the beginning.
    fill_amount = 1;
    img = gameObject().GetComponent<ui::Image>();
    if (img) img->setFillAmount(1);
    StartRoutine("_Update");
}

Routine fade_out::_Update() {
    for (;;) {
        if (fill_amount > 0) {
            // The last step can land below zero, so the loop tests for greater than zero, not
            // equality.
            fill_amount -= 0.006f;
            if (img) img->setFillAmount(fill_amount);
            co_await wait::seconds(0);
            continue;
        }
        // Without a level controller the countdown still ends, with no buttons to show.
        if (Game_Manager* gm = Game_Manager::instance.get()) {
            (void)gm->isReposition_dialogue();  // asked, but the buttons appear either way
            if (gm->CloseButton1) gm->CloseButton1->SetActive(true);
            if (gm->CloseButton2) gm->CloseButton2->SetActive(true);
        }
        // Stops whatever routines this component has running, not just this one.
        StopAllRoutines();
        co_return;
    }
}

}  // namespace zel

// Labelled buttons with an icon: the label's box starts right of the icon, so a long label is
// centred in the free space and never runs over the icon, in every screen of the game.
#include "support/game_world.h"

#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace zel::test {
namespace {

struct ButtonLabels : GameWorld {};

TEST_F(ButtonLabels, NoIconSitsUnderItsLabelInAnyScreen) {
    for (const char* scene : {"Start", "Menu", "Store", "Level1"}) {
        store();
        load(scene);
        int checked = 0;
        for (GameObject* go : world.objects()) {
            if (go->isTemplate() || go->name() != "Icon" || !go->activeSelf()) continue;
            Transform* face = go->transform().parent();
            Transform* label = face ? face->find("Label") : nullptr;
            const ui::Text* text = label ? label->gameObject().GetComponent<ui::Text>() : nullptr;
            if (!text || text->text.empty()) continue;
            const ui::Rect icon = go->GetComponent<ui::RectTransform>()->screenRect();
            const ui::Rect box = label->gameObject().GetComponent<ui::RectTransform>()->screenRect();
            EXPECT_GE(box.xMin(), icon.xMax()) << scene << ": the label \"" << text->text << "\" runs over its icon";
            ++checked;
        }
        EXPECT_GT(checked, 0) << scene;
    }
}

}  // namespace
}  // namespace zel::test

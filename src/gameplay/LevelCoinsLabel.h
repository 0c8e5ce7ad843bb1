#pragma once
// The HUD's coin counter: the progress store's coins in the "#,##0" format.
#include "platform/core/component.h"

#include <string>

namespace zel {

namespace ui {
class Text;
}

class LevelCoinsLabel : public Component {
public:
    Ref<ui::Text> label;  // the label on the same object when unset

    void start() override;
    void update() override;
    // 1234567 -> "1,234,567".
    static std::string format(int coins);

private:
    long long shown_ = -1;
};

}  // namespace zel

/*
 * Polls the store's coin total each frame and rewrites the label only when it differs from the
 * last one shown.
 */
#include "gameplay/LevelCoinsLabel.h"

#include "data/data_utility.h"
#include "platform/reflect/registry.h"
#include "platform/ui/text.h"

#include <cstdlib>

namespace zel {

ZEL_COMPONENT(LevelCoinsLabel, "LevelCoinsLabel") { t.field("label", &LevelCoinsLabel::label); }

std::string LevelCoinsLabel::format(int coins) {
    // Widened before taking the absolute value, since that of INT_MIN does not fit an int.
    std::string digits = std::to_string(std::llabs(static_cast<long long>(coins)));
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in when the digits left are a multiple of three: 12345 gets one at i = 2,
        // giving "12,345".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return coins < 0 ? "-" + out : out;
}

void LevelCoinsLabel::start() {
    if (!label) label = gameObject().GetComponent<ui::Text>();
}

void LevelCoinsLabel::update() {
    data_utility* store = data_utility::instance.get();
    ui::Text* text = label.get();
    if (!store || !text || store->total_cash == shown_) return;
    shown_ = store->total_cash;
    text->setText(format(store->total_cash));
}

}  // namespace zel

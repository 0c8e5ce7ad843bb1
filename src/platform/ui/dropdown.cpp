/*
 * Keeps a dropdown's options, chosen index, open state and highlighted row in step; it draws
 * nothing itself. setValue() and select() go through set(), which clamps, updates the caption and
 * then notifies, while setOptions() clamps without notifying. Pointer clicks toggle the list, and
 * focus keys arrive through onSubmit() and onMove(), which work on highlighted_. optionRect()
 * places the rows and optionAt() tests points against those same rectangles.
 */
#include "platform/ui/dropdown.h"

#include "platform/core/screen.h"
#include "platform/log/log.h"
#include "platform/ui/rect_transform.h"

namespace zel::ui {

ZEL_COMPONENT(Dropdown, "Dropdown") {
    t.inherit<Selectable>();
    Dropdown::describe(t);
}

void Dropdown::describe(TypeBuilder<Dropdown>& t) {
    t.field("options", &Dropdown::options_);
    t.field("value", &Dropdown::value_);
    t.field("captionText", &Dropdown::captionText);
    t.field("onValueChanged", &Dropdown::onValueChanged);
    t.field("listColor", &Dropdown::listColor);
    t.field("selectedColor", &Dropdown::selectedColor);
    t.field("listTextColor", &Dropdown::listTextColor);
    t.method("SetValue", &Dropdown::setValue);
    t.method("Select", &Dropdown::select);
    t.method("Show", &Dropdown::show);
    t.method("Hide", &Dropdown::hide);
}

int Dropdown::value() const {
    if (options_.empty()) return 0;
    return mathf::Clamp(value_, 0, static_cast<int>(options_.size()) - 1);
}

// Clamping goes through value(), so with 3 options set(7) stores 2, and if 2 was already chosen
// nobody is notified. The index and caption are updated before the callbacks run, so listeners see
// the new state.
void Dropdown::set(int index, bool notify) {
    const int before = value();
    value_ = index;
    value_ = value();
    refreshShownValue();
    if (notify && value_ != before) onValueChanged.invoke(value_);
}

void Dropdown::setOptions(std::vector<std::string> options) {
    options_ = std::move(options);
    value_ = value();
    refreshShownValue();
}

void Dropdown::addOptions(const std::vector<std::string>& more) {
    options_.insert(options_.end(), more.begin(), more.end());
    refreshShownValue();
}

void Dropdown::clearOptions() { setOptions({}); }

void Dropdown::show() {
    if (isInteractable() && !options_.empty()) {
        expanded_ = true;
        highlighted_ = value();
    }
}

bool Dropdown::onSubmit() {
    if (!isInteractable()) return false;
    flashPressed();
    if (!expanded_) show();
    else select(highlighted_);
    return true;
}

// The result tells Navigation whether the key was used: an open list swallows left and right too,
// while a closed one lets the focus move on.
bool Dropdown::onMove(Vector2 d) {
    if (!expanded_ || options_.empty() || d.y == 0.f) return expanded_;
    // Rows run downwards on the screen whichever side the list opens on.
    highlighted_ = mathf::Clamp(highlighted_ + (d.y < 0.f ? 1 : -1), 0, static_cast<int>(options_.size()) - 1);
    return true;
}

bool Dropdown::select(int index) {
    if (index < 0 || index >= static_cast<int>(options_.size())) {
        log::warn("dropdown '{}' has no option {} (it has {})", gameObject().path(), index, options_.size());
        return false;
    }
    // Closed before notifying, so a listener that calls show() leaves the list open.
    expanded_ = false;
    setValue(index);
    return true;
}

void Dropdown::refreshShownValue() {
    if (Text* t = captionText.get()) t->text = options_.empty() ? std::string() : options_[static_cast<size_t>(value())];
}

void Dropdown::onDisable() {
    Selectable::onDisable();
    expanded_ = false;
}

// Upwards, the last option touches the control and option 0 is on top: a control at y 20, height
// 30, with 4 options needs 120 pixels, does not fit below, and puts option 0 at 50 + 30 * 3 = 140.
// When neither side has room the list opens downwards.
Rect Dropdown::optionRect(int index) const {
    const RectTransform* rt = gameObject().GetComponent<RectTransform>();
    if (!rt) return {};
    const Rect r = rt->screenRect();
    const float listHeight = r.height * static_cast<float>(options_.size());
    const float screenTop = static_cast<float>(Screen::height());
    const bool upwards = r.y - listHeight < 0.f && r.yMax() + listHeight <= screenTop;
    if (upwards) return Rect{r.x, r.yMax() + r.height * static_cast<float>(static_cast<int>(options_.size()) - 1 - index), r.width, r.height};
    return Rect{r.x, r.y - r.height * static_cast<float>(index + 1), r.width, r.height};
}

int Dropdown::optionAt(Vector2 screenPos) const {
    if (!expanded_ || !isActiveAndEnabled()) return -1;
    for (int i = 0; i < static_cast<int>(options_.size()); ++i) {
        if (optionRect(i).contains(screenPos)) return i;
    }
    return -1;
}

void Dropdown::onPointerClick(const PointerEvent&) {
    if (!isInteractable()) return;
    if (expanded_) hide();
    else show();
}

}  // namespace zel::ui

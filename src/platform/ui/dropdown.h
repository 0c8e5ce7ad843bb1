#pragma once
// A dropdown: a list of option strings and the index of the chosen one. A click opens or closes
// the list (the drawing side shows the options while it is open); choosing an option closes it
// and calls onValueChanged with the index when it changed. The caption text, when set, shows
// the chosen option.
//
// The index is always valid for the options (0 when there are none), whatever a file or code
// sets; changing the options may move it, which does not notify.
//
// Scene fields: interactable, targetGraphic, options (list of strings), value, captionText
// (reference to an object with a Text), onValueChanged (bindings; one without an argument of
// its own receives the index), listColor, selectedColor, listTextColor.
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_event.h"

#include <string>
#include <vector>

namespace zel::ui {

class Dropdown : public Selectable, public PointerClickHandler {
public:
    UiEvent<int> onValueChanged;
    Ref<Text> captionText;
    // How the open list looks.
    Color listColor{1, 1, 1, 1};
    Color selectedColor{0.8f, 0.88f, 1.f, 1};
    Color listTextColor{0.1f, 0.1f, 0.1f, 1};

    const std::vector<std::string>& options() const { return options_; }
    void setOptions(std::vector<std::string> options);
    void addOptions(const std::vector<std::string>& more);
    void clearOptions();

    int value() const;
    void setValue(int index) { set(index, true); }
    void setValueWithoutNotify(int index) { set(index, false); }

    bool isExpanded() const { return expanded_; }
    void show();
    void hide() { expanded_ = false; }
    // Chooses option `index` and closes the list; false (and nothing changes) when there is no
    // such option.
    bool select(int index);
    // Writes the chosen option into the caption text.
    void refreshShownValue();

    // The open list: one row per option below the control (above it when the screen has no
    // room below but has room above), each as tall as the control, in screen pixels. The drawing
    // side and the pointer routing both use these rows.
    Rect optionRect(int index) const;
    // The row the focus keys point at while the list is open (the chosen one when it opens).
    int highlightedOption() const { return highlighted_; }

    // Keyboard and controller: submit opens the list and then chooses the highlighted row; up
    // and down move the highlight while it is open; losing the focus closes it.
    bool onSubmit() override;
    bool onMove(Vector2 direction) override;
    void onFocusLost() override { hide(); }
    bool capturesKeys() const override { return expanded_; }
    // The option row under a screen point while the list is open, or -1.
    int optionAt(Vector2 screenPos) const;

    void awake() override {
        Selectable::awake();
        refreshShownValue();
    }
    void onDisable() override;
    void onPointerClick(const PointerEvent&) override;

    static void describe(TypeBuilder<Dropdown>& t);

private:
    void set(int index, bool notify);

    std::vector<std::string> options_;
    int value_ = 0;
    bool expanded_ = false;
    int highlighted_ = 0;
};

}  // namespace zel::ui

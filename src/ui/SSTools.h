#pragma once
// Toasts: short text messages over whatever scene is running. A copy of the template "Message"
// (assets/templates/Message.json) is placed at the top or bottom centre of the screen and
// destroyed after one, two or three seconds of real time, so a toast also leaves while the game
// is paused. The template's first child is the panel; the panel's first child's first child
// carries the text label.
#include "platform/core/component.h"

#include <string>

namespace zel {

class GameObject;
namespace ui {
class RectTransform;
}

class SSTools : public Component {
public:
    enum class Position : int { top = 0, bottom = 1 };
    enum class Time : int { threeSecond = 0, twoSecond = 1, oneSecond = 2 };

    static inline Ref<SSTools> instance;

    void start() override;
    void onDestroy() override;

    void ShowMessage(const std::string& msg, Position position, Time time);
    static void SetPosition(ui::RectTransform& rect, Position position);
    void RemoveClone(GameObject& clone, Time time);
    Routine _destory(float _time, Ref<GameObject> _clone);
};

}  // namespace zel

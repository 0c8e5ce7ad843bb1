#pragma once
// The splash sequence of the start scene: the splash shows from 1 s to 10 s of real time, then
// the loading screen takes over.
#include "platform/core/component.h"

namespace zel {

class Enable_loading : public Component {
public:
    Ref<GameObject> Splash;   // carries an animation component
    Ref<GameObject> Loading;  // carries the loading screen

    void start() override;
    Routine _Loading();

private:
    void setSplashAnimation(bool on);
};

}  // namespace zel

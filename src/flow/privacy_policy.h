#pragma once
// The privacy consent gate of the start scene: nothing else of the start-up runs, and the ads
// facade's object stays inactive, until the player has agreed once.
#include "platform/core/component.h"

namespace zel {

class privacy_policy : public Component {
public:
    Ref<GameObject> PrivacyPanel;
    Ref<GameObject> StartGame;
    Ref<GameObject> AdsManager;

    void awake() override;
    // Bound to the consent panel's agree button.
    void OnButtonAgreed();
    // Bound to the policy-link button: opens the privacy-policy page.
    void OpenPP();
};

}  // namespace zel

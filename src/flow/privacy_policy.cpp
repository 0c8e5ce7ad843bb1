/*
 * Holds the start-up at a consent panel until agreement is stored. On waking it reads the stored
 * answer and shows either the panel or the objects that carry the start-up on. Agreeing makes the
 * same switch during play and stores 1, so the next launch goes straight through. Opening the
 * policy page leaves the answer unchanged.
 */
#include "flow/privacy_policy.h"

#include "audio/PlaySound.h"
#include "data/prefs_keys.h"
#include "platform/core/game_object.h"
#include "platform/os/os.h"
#include "platform/reflect/registry.h"
#include "platform/scene/config.h"
#include "platform/store/prefs.h"

namespace zel {

ZEL_COMPONENT(privacy_policy, "privacy_policy") {
    t.field("PrivacyPanel", &privacy_policy::PrivacyPanel);
    t.field("StartGame", &privacy_policy::StartGame);
    t.field("AdsManager", &privacy_policy::AdsManager);
    t.method("OnButtonAgreed", &privacy_policy::OnButtonAgreed);
    t.method("OpenPP", &privacy_policy::OpenPP);
}

namespace {
void setActive(const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
// The consent buttons click like every other button (the start scene's sound player).
void click() {
    if (PlaySound* ps = PlaySound::instance.get()) ps->PlayButtonSound();
}
}  // namespace

void privacy_policy::awake() {
    Prefs& prefs = Prefs::instance();
    if (!prefs.HasKey(prefs_keys::PPStr)) prefs.SetInt(prefs_keys::PPStr, 0);
    if (prefs.GetInt(prefs_keys::PPStr) == 1) {
        setActive(PrivacyPanel, false);
        setActive(StartGame, true);
        setActive(AdsManager, true);
    } else {
        // AdsManager is not touched on this path, so it has to be inactive in the scene already to
        // stay off until the player agrees.
        setActive(StartGame, false);
        setActive(PrivacyPanel, true);
    }
}

void privacy_policy::OnButtonAgreed() {
    click();
    setActive(PrivacyPanel, false);
    setActive(StartGame, true);
    Prefs::instance().SetInt(prefs_keys::PPStr, 1);
    setActive(AdsManager, true);
}

void privacy_policy::OpenPP() {
    click();
    os::OpenURL(Config::getString("game", "privacy_policy_url", "https://zelvaro.example/privacy-policy"));
}

}  // namespace zel

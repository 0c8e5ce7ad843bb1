// The keys of the game's own settings file, assets/config/game.json, and of the player's override
// of it in the data folder (platform/scene/config.h).
#include "platform/scene/config.h"

namespace zel {

namespace {
using Kind = ConfigKey::Kind;
}

ZEL_CONFIG_FILE("game", {
                            {"privacy_policy_url", Kind::String},         // the privacy policy's page
                            {"connectivity_probe_target", Kind::String},  // the address the reachability probe echoes
                            {"touch_controls", Kind::Bool},               // drive with the on-screen buttons
                            {"keyboard_driver", Kind::Bool},              // a scripted player drives every level
                            {"keyboard_reaction", Kind::Number, 0.2, 2},  // its reaction, seconds (a person's at least)
                        });

}  // namespace zel

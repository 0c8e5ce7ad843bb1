#pragma once
// The level's buttons as a player uses them, for the drivers that stand in for one (the computer
// driver and the keyboard player): a press does everything the button's click does (the respawn
// and reposition buttons also put the fallen blocks back), not only the level controller's part.
#include "platform/math/math.h"

namespace zel {

class GameObject;
class Game_Manager;
class Transform;
class World;

namespace level_buttons {

// Presses `go`'s button if it is there and shown; whether it did.
bool press(GameObject* go);
// The respawn dialog, answered after `wait` seconds of looking at it (`looked` counts them; set
// to -3 after an answer so that it is not answered again at once): the respawn button, or the
// video's. Whether it answered now; `respawns` counts the presses that were taken.
bool answerRespawn(Game_Manager& gm, float dt, float wait, float& looked, int& respawns);
// The car put back on the road: the HUD's reposition button, or the controller's own call.
void reposition(World& world, Game_Manager& gm);
// Whether the car lies on its side or its roof.
bool tipped(const Transform& car);

}  // namespace level_buttons
}  // namespace zel

#pragma once
// The chase camera: finds the car tagged "Player" 2.5 s into the level, trails behind it at a
// height that rises with speed, turns round when the car reverses fast, widens its field of view
// with speed and rolls a little with the car's sideways drift. It moves in the late update, after
// the physics and every per-frame update, from the car's interpolated pose.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace zel {

class Camera;
class Rigidbody;

class TorqCarCamera : public Component {
public:
    Ref<GameObject> playerCar;
    Ref<Rigidbody> playerRigid;
    Ref<Camera> cam;
    float distance = 6;
    float height = 2;
    float heightOffset = 0.75f;
    float heightDamping = 2;
    float rotationDamping = 3;
    bool useSmoothRotation = true;
    float minimumFOV = 50;
    float maximumFOV = 70;
    float maximumTilt = 15;  // the roll applied is held within ±10 whatever this says
    float tiltAngle = 0;

    void start() override;
    void update() override;
    void lateUpdate() override;
    void Start_Delay();

    // |car body velocity| × 3, the car controller's unit.
    float cameraSpeed() const;
};

}  // namespace zel

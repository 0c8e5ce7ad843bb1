/*
 * Follows the player's car in three stages. Start_Delay, called 2.5 s after start, finds the car,
 * its body and the camera; until a car is set, update and lateUpdate return at once. From then on
 * update smooths the roll and sets the field of view, and lateUpdate places the camera, turns it
 * to the car and applies the roll.
 */
#include "vehicle/TorqCarCamera.h"

#include "garage/Store_Manager.h"
#include "platform/math/math.h"
#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"
#include "platform/render/camera.h"
#include "platform/time/time.h"

namespace zel {

void TorqCarCamera::start() {
    Invoke("Start_Delay", 2.5f);
    // The two tall cars are watched from higher up, with a slower height follow.
    if (Store_Manager::current_vehicle_no == 4 || Store_Manager::current_vehicle_no == 5) {
        distance = 6;
        height = 3.9f;
        heightDamping = 0.8f;
    }
}

void TorqCarCamera::Start_Delay() {
    if (!playerCar) playerCar = world().findWithTag("Player");
    if (!playerCar) return;
    playerRigid = playerCar->GetComponent<Rigidbody>();
    cam = gameObject().GetComponent<Camera>();
}

float TorqCarCamera::cameraSpeed() const { return playerRigid ? glm::length(playerRigid->velocity()) * 3.f : 0.f; }

void TorqCarCamera::update() {
    if (!playerCar) return;
    // The body is looked up again in each update, so the camera goes on working when playerCar is
    // changed during play.
    if (playerRigid.get() != playerCar->GetComponent<Rigidbody>()) playerRigid = playerCar->GetComponent<Rigidbody>();
    if (!playerRigid) return;
    const Vector3 local = playerCar->transform().InverseTransformDirection(playerRigid->velocity());
    const float drift = mathf::Clamp(-local.x, -35.f, 35.f);
    tiltAngle = mathf::Lerp(tiltAngle, drift, 2.f * Time::deltaTime());
    if (!cam) cam = gameObject().GetComponent<Camera>();
    // A body moving at 25 m/s gives a cameraSpeed of 75, half of 150, and so a view of 60 between
    // 50 and 70.
    if (cam) cam->fieldOfView = mathf::Lerp(minimumFOV, maximumFOV, cameraSpeed() / 150.f);
}

void TorqCarCamera::lateUpdate() {
    if (!playerCar || !playerRigid) return;
    const float dt = Time::deltaTime();
    const Transform& car = playerCar->transform();
    const float speed = cameraSpeed();
    const float v = playerRigid->transform().InverseTransformDirection(playerRigid->velocity()).z;

    float wantedHeading = car.eulerAngles().y;
    const float wantedHeight = car.position().y + height;
    float heading = transform().eulerAngles().y;
    float currentHeight = transform().position().y;

    // At speed 20 the damping is 1.5. At a standstill it is 0, so the camera keeps its heading and
    // does not swing round a parked car.
    if (useSmoothRotation) rotationDamping = mathf::Lerp(0.f, 3.f, speed / 40.f);
    // Reversing fast: look at the car from the other side.
    if (v * 3.f < -10.f) wantedHeading += 180.f;
    heading = mathf::LerpAngle(heading, wantedHeading, rotationDamping * dt);
    // With the car at rest the target height is 1 lower than height asks; the difference shrinks
    // to 0 at speed 20.
    const float drop = mathf::Lerp(-1.f, 0.f, speed / 20.f);
    currentHeight = mathf::Lerp(currentHeight, wantedHeight + drop, heightDamping * dt);

    Vector3 pos = car.position() - quat::Euler(0, heading, 0) * vec::forward * distance;
    pos.y = currentHeight;
    transform().setPosition(pos);
    transform().LookAt(car.position() + Vector3(0, heightOffset, 0));
    // LookAt sets the whole rotation, so the roll is written after it, keeping the pitch and
    // heading it gave.
    const Vector3 e = transform().eulerAngles();
    transform().setEulerAngles({e.x, e.y, mathf::Clamp(tiltAngle, -10.f, 10.f)});
}

ZEL_COMPONENT(TorqCarCamera, "TorqCarCamera") {
    using C = TorqCarCamera;
    t.field("playerCar", &C::playerCar);
    t.field("playerRigid", &C::playerRigid);
    t.field("cam", &C::cam);
    t.field("distance", &C::distance);
    t.field("height", &C::height);
    t.field("heightOffset", &C::heightOffset);
    t.field("heightDamping", &C::heightDamping);
    t.field("rotationDamping", &C::rotationDamping);
    t.field("useSmoothRotation", &C::useSmoothRotation);
    t.field("minimumFOV", &C::minimumFOV);
    t.field("maximumFOV", &C::maximumFOV);
    t.field("maximumTilt", &C::maximumTilt);
    t.field("tiltAngle", &C::tiltAngle);
    t.method("Start_Delay", &C::Start_Delay);
}

}  // namespace zel

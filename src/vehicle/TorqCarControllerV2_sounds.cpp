// The car's sounds: the engine loops, tyre squeal, brake squeal, engine start, gear shifts and
// crashes, and the surface under the car that decides the squeal.
#include "vehicle/TorqCarControllerV2.h"

#include "data/data_utility.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/physics.h"
#include "platform/time/time.h"
#include "vehicle/CarLevel.h"
#include "vehicle/TorqCreateAudioSource.h"
#include "vehicle/TorqWheelCollider.h"

#include <cmath>

namespace zel {

int TorqCarControllerV2::soundSetting() const {
    return data_utility::instance ? data_utility::instance->sound : 1;
}

bool TorqCarControllerV2::inPlay() const {
    CarLevel* gm = CarLevel::current();
    return !gm || gm->current_Status == CarLevel::Game_Play;
}

// The four loops start playing at volume 0 and live as long as the car does; sounds() and
// skidVolume() then only move their volume and pitch. With sound off at this point the references
// stay empty, which is why each later use checks its source first.
void TorqCarControllerV2::soundSetup() {
    if (soundSetting() == 0) return;
    auto loop = [this](const char* name, const AudioClipPtr& clip) -> AudioSource* {
        return TorqCreateAudioSource::NewAudioSource(gameObject(), name, 5, 0, clip, true, true, false);
    };
    engineSoundOn = loop("Engine Sound On AudioSource", engineClipOn);
    engineSoundOff = loop("Engine Sound Off AudioSource", engineClipOff);
    skidSound = loop("Skid Sound AudioSource", asphaltSkidClip);
    brakeSound = loop("Brake Sound AudioSource", brakeClip);
}

// A one-shot at full volume on a child object that is removed once the clip has run, so
// engineStartSound refers to the latest start only.
void TorqCarControllerV2::playEngineStartSound() {
    if (soundSetting() != 1) return;
    engineStartSound = TorqCreateAudioSource::NewAudioSource(gameObject(), "Engine Start AudioSource", 5, 1,
                                                             engineStartClip, false, true, true);
}

void TorqCarControllerV2::playGearShiftSound() {
    // With the sound switched off the player hears no gear change either, like every other car sound.
    if (gearShiftingClips.empty() || soundSetting() != 1) return;
    // The upper bound is inclusive. An empty list would make size() - 1 wrap round to a huge
    // index, so the emptiness check has to come first.
    std::uniform_int_distribution<size_t> pick(0, gearShiftingClips.size() - 1);
    // Picks draw from effectsRandom_, apart from idleNoise_, so the number of sounds played cannot
    // change the engine's wobble in a recorded run.
    gearShiftingSound = TorqCreateAudioSource::NewAudioSource(gameObject(), "Gear Shifting AudioSource", 5,
                                                              maxGearShiftingSoundVolume,
                                                              gearShiftingClips[pick(effectsRandom_)], false, true, true);
}

void TorqCarControllerV2::playCrashSound(const Collision& c) {
    if (crashClips.empty() || soundSetting() != 1) return;
    // Not for a collider of the car's own that sits on the object the car is parented to.
    if (!c.contacts.empty() && c.contacts[0].thisCollider && transform().parent() &&
        &c.contacts[0].thisCollider->transform() == transform().parent())
        return;
    std::uniform_int_distribution<size_t> pick(0, crashClips.size() - 1);
    crashSound = TorqCreateAudioSource::NewAudioSource(gameObject(), "Crash Sound AudioSource", 5, maxCrashSoundVolume,
                                                       crashClips[pick(effectsRandom_)], false, true, true);
}

void TorqCarControllerV2::sounds() {
    if (soundSetting() != 1 || !inPlay()) {
        soundOnOff(false);
        return;
    }
    soundOnOff(true);
    // While reversing, the brake pedal drives the car, so it takes the place of the throttle in
    // the engine sound.
    const float pedal = reversing ? brakeInput : gasInput;
    torq::EngineSoundFigures f{minEngineSoundPitch, maxEngineSoundPitch, minEngineSoundVolume, maxEngineSoundVolume};
    // The current levels are copied out because the step blends from them. A missing loop is
    // stepped from the default level and its result is dropped.
    torq::SourceLevel on, off;
    if (engineSoundOn) on = {engineSoundOn->volume, engineSoundOn->pitch};
    if (engineSoundOff) off = {engineSoundOff->volume, engineSoundOff->pitch};
    torq::engineLoopsStep(pedal, engineRPM, maxEngineRPM, engineRunning, f, Time::deltaTime(), on, off);
    if (AudioSource* s = engineSoundOn.get()) {
        s->volume = on.volume;
        s->pitch = on.pitch;
    }
    if (AudioSource* s = engineSoundOff.get()) {
        s->volume = off.volume;
        s->pitch = off.pitch;
    }
    if (AudioSource* s = brakeSound.get()) {
        // Without the wheel collider the rpm counts as 0, which makes the squeal silent.
        const float flRpm = FrontLeftWheelCollider ? FrontLeftWheelCollider->rpm() : 0.f;
        s->volume = torq::brakeSquealVolume(reversing, brakeInput, flRpm, maxBrakeSoundVolume);
    }
}

// The front-right wheel alone decides the surface for the whole car. Without the skid source or
// that wheel, _groundMaterial keeps its last value.
void TorqCarControllerV2::groundSurface() {
    if (!skidSound) return;
    WheelCollider* fr = FrontRightWheelCollider.get();
    if (!fr) return;
    Collider* ground = wheelSurface(*fr, rigid.get());
    // No terrain colliders exist in this game: the surface always comes from the material.
    const PhysicMaterialPtr mat = ground ? ground->material() : nullptr;
    // Materials are matched by name, not by pointer, and a null on either side never matches. A
    // wheel with no ground under it therefore ends up as Asphalt.
    auto is = [&mat](const PhysicMaterialPtr& m) { return m && mat && PhysicMaterial::isInstanceOf(mat->name, m->name); };
    if (is(sandPhysicsMaterial)) {
        // Sand raises dust instead of squealing.
        _groundMaterial = Sand;
        skidVolume(asphaltSkidClip, true);
        return;
    }
    // Grass and every hard surface squeal alike.
    _groundMaterial = Asphalt;
    skidVolume(asphaltSkidClip, false);
}

void TorqCarControllerV2::skidVolume(const AudioClipPtr& clip, bool onSand) {
    AudioSource* s = skidSound.get();
    if (!s) return;
    // The clip is replaced only when it differs; otherwise the loop would be restarted on each
    // call.
    if (s->clip != clip) {
        s->clip = clip;
        if (clip && s->isActiveAndEnabled()) s->Play();
    }
    if (!inPlay()) {
        s->volume = 0;
        soundOnOff(false);
        return;
    }
    soundOnOff(true);
    // Slips stay 0 on sand or for a wheel in the air, so the squeal fades out through
    // skidVolumeStep instead of being cut off.
    torq::SkidSlips slips;
    WheelHit h;
    if (!onSand && FrontRightWheelCollider && FrontRightWheelCollider->GetGroundHit(h)) {
        slips.frontSideways = h.sidewaysSlip;
        slips.frontForward = h.forwardSlip;
    }
    if (!onSand && RearRightWheelCollider && RearRightWheelCollider->GetGroundHit(h)) {
        slips.rearSideways = h.sidewaysSlip;
        slips.rearForward = h.forwardSlip;
    }
    // Without a rigid body the speed is 0, below the limit for squealing, so the volume can only
    // fall.
    const float bodySpeed = rigid ? glm::length(rigid->velocity()) : 0.f;
    s->volume = torq::skidVolumeStep(s->volume, slips, bodySpeed, Time::deltaTime());
}

}  // namespace zel

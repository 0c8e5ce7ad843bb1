#pragma once
// What a recording of the player's run hears from the car besides the inputs it reads at every
// step: the driver's own engine key and every put-back. The car calls the observer it was given
// (none by default); the recorder in src/replay/ sets it for the run it records.
namespace zel {

class TorqCarControllerV2;

class CarRunObserver {
public:
    virtual ~CarRunObserver() = default;
    // The driver (a player's key or a computer driver) started or stopped the engine.
    virtual void driverToggledEngine(TorqCarControllerV2& car) = 0;
    // The car was put back: at its checkpoint (a respawn) or at its reposition point.
    virtual void carPutBack(TorqCarControllerV2& car, bool atCheckpoint) = 0;
};

}  // namespace zel

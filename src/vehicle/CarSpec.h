#pragma once
// The rules a car's figures keep for it to be driven: enough gears with a top speed and a torque
// curve each, speeds rising from gear to gear, an engine with torque and a rev range, four wheels
// set, and a centre of mass between them. Checked when a car file is read (an error naming the
// file, the car and the field) and again when a car wakes, for cars put together by code.
namespace zel {

class TorqCarControllerV2;

// Throws FieldError ("field: why") when the car cannot be driven on these figures.
void checkDrivable(const TorqCarControllerV2& car);

}  // namespace zel

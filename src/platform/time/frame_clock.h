#pragma once
// The windowed frame clock: every frame lasts a whole number of microseconds of the system's
// steady clock, and the part of a microsecond left over goes into the next frame, so the frames
// still add up to the wall clock. A whole number is what a recorded run can keep exactly and
// give back to a re-simulation frame by frame (TimeState::frameMicros, nextFrameMicros).
#include <chrono>
#include <cstdint>

namespace zel {

class FrameClock {
public:
    using Clock = std::chrono::steady_clock;

    void start(Clock::time_point now = Clock::now()) { start_ = last_ = now; }

    // The microseconds from the last frame (or the start) to `now`. A frame that came within the
    // same microsecond lasts 100: no frame is empty (the time is not taken from the next one).
    int64_t tick(Clock::time_point now = Clock::now()) {
        const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(now - last_);
        last_ += whole;
        return whole.count() > 0 ? whole.count() : kShortestFrameMicros;
    }

    // Seconds from the start to the last frame.
    double sinceStart() const { return std::chrono::duration<double>(last_ - start_).count(); }

    static constexpr int64_t kShortestFrameMicros = 100;

private:
    Clock::time_point start_, last_;
};

}  // namespace zel

#pragma once
// Frame times of a windowed run: when each drawn frame reached the screen (its buffer swap), how
// long the frames of each scene took, how soon a scene's first frame followed the start of its
// load, and how long the frames around a moment worth watching took (what game code marks: a
// respawn, a reposition, a level's end). The presentation reports every swap; the run report's
// "frame_times" section gives the figures. Headless runs swap nothing and report no section.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace zel::frame_timing {

// Game code: the frames just before and after this moment are watched for a hitch.
void mark(const std::string& what);
// The scene manager: a scene's load begins now.
void sceneLoadBegins(const std::string& scene);
// The presentation: a drawn frame was handed to the screen now.
void swapped();
// The same at a given time of the steady clock, in nanoseconds (tests).
void markAt(const std::string& what, int64_t ns);
void sceneLoadBeginsAt(const std::string& scene, int64_t ns);
void swappedAt(int64_t ns);
// The figures so far (null when nothing was swapped).
nlohmann::json figures();
// Forgets everything (tests).
void reset();

// How many frames before and after a mark are watched (a level's end shows its dialog within
// about three seconds), and after a scene's first frame.
inline constexpr int kFramesBeforeMark = 30;
inline constexpr int kFramesAfterMark = 180;

}  // namespace zel::frame_timing

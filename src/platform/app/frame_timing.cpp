#include "platform/app/frame_timing.h"

#include "platform/app/report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace zel::frame_timing {

namespace {

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Event {
    bool load = false;  // a scene's load, or a mark
    std::string what;
    int64_t at = 0;     // steady clock, ns
    size_t swap = 0;    // the first swap after it
};

struct Timing {
    std::vector<int64_t> swaps;  // steady clock, ns
    std::vector<Event> events;
};

Timing& timing() {
    static Timing t;
    return t;
}

double ms(int64_t ns) { return static_cast<double>(ns) * 1e-6; }

// Frame i (i >= 1) took from swap i - 1 to swap i.
double frameMs(const Timing& t, size_t i) { return ms(t.swaps[i] - t.swaps[i - 1]); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

// The longest frame among frames [from, to] (clipped to those that exist).
double longest(const Timing& t, size_t from, size_t to) {
    double m = 0;
    for (size_t i = std::max<size_t>(from, 1); i <= to && i < t.swaps.size(); ++i) m = std::max(m, frameMs(t, i));
    return m;
}

}  // namespace

void markAt(const std::string& what, int64_t ns) { timing().events.push_back({false, what, ns, timing().swaps.size()}); }
void sceneLoadBeginsAt(const std::string& scene, int64_t ns) { timing().events.push_back({true, scene, ns, timing().swaps.size()}); }
void swappedAt(int64_t ns) { timing().swaps.push_back(ns); }

void mark(const std::string& what) { markAt(what, nowNs()); }
void sceneLoadBegins(const std::string& scene) { sceneLoadBeginsAt(scene, nowNs()); }
void swapped() { swappedAt(nowNs()); }

void reset() { timing() = Timing{}; }

nlohmann::json figures() {
    const Timing& t = timing();
    if (t.swaps.empty()) return nullptr;
    nlohmann::json scenes = nlohmann::json::array(), marks = nlohmann::json::array();
    std::vector<const Event*> loads;
    for (const Event& e : t.events)
        if (e.load) loads.push_back(&e);
    for (size_t k = 0; k < loads.size(); ++k) {
        const Event& e = *loads[k];
        const size_t first = e.swap;  // the scene's first frame on the screen
        const size_t end = k + 1 < loads.size() ? loads[k + 1]->swap : t.swaps.size();
        if (first >= t.swaps.size()) continue;
        // The scene's frames after its first (that one holds the load).
        std::vector<double> frames;
        size_t longestAt = first;
        for (size_t i = first + 1; i < end; ++i) {
            frames.push_back(frameMs(t, i));
            if (frames.back() > frameMs(t, std::max(longestAt, first + 1))) longestAt = i;
        }
        scenes.push_back({{"scene", e.what},
                          {"first_frame_ms", ms(t.swaps[first] - e.at)},
                          {"frames", frames.size()},
                          {"p50_ms", percentile(frames, 0.5)},
                          {"p99_ms", percentile(frames, 0.99)},
                          {"max_ms", frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end())},
                          {"max_at_s", frames.empty() ? 0.0 : ms(t.swaps[longestAt] - t.swaps[first]) * 1e-3},
                          {"max_ms_after_first", longest(t, first + 1, std::min(end - 1, first + kFramesAfterMark))}});
    }
    size_t sceneFirst = 0;  // the swap of the current scene's first frame
    for (const Event& e : t.events) {
        if (e.load) {
            sceneFirst = e.swap;
            continue;
        }
        // Watched within its scene: the frame that holds the scene's load is not the mark's.
        size_t from = e.swap >= static_cast<size_t>(kFramesBeforeMark) ? e.swap - kFramesBeforeMark : 0;
        from = std::max(from, sceneFirst + 1);
        marks.push_back({{"what", e.what}, {"frame", e.swap}, {"max_ms_around", longest(t, from, e.swap + kFramesAfterMark)}});
    }
    return {{"frames", t.swaps.size()}, {"first_swap_steady_ns", t.swaps.front()}, {"scenes", scenes}, {"marks", marks}};
}

// Windowed runs only: headless ones swap nothing and must report the same every time.
ZEL_REPORT_SECTION("frame_times") {
    nlohmann::json f = figures();
    if (f.is_null()) return std::nullopt;
    return f;
}

}  // namespace zel::frame_timing

#pragma once
// Timed routines: C++20 coroutines owned by a component. Starting one runs it at once up to its
// first wait. Waits: the next frame, seconds of game time (they stop while the time scale is 0;
// a wait of 0 s resumes on the next frame), seconds of real time, a condition, or another routine.
//
//   Routine Splash::run() {
//       co_await wait::realtime(1.f);
//       splash->SetActive(true);
//       co_await wait::seconds(2.f);
//   }
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace zel {

class Component;

enum class WaitKind { None, NextFrame, GameSeconds, RealSeconds, Until, Routine, FixedStep };

namespace detail {
struct RoutineState;
}

// A handle to a started routine, for stopping it or waiting for it. Weak: it never keeps a
// routine alive, and a finished or stopped routine's handle reads as not running.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<detail::RoutineState> s) : state_(std::move(s)) {}
    bool running() const;
    explicit operator bool() const { return running(); }
    const std::shared_ptr<detail::RoutineState>& state() const { return state_; }

private:
    std::shared_ptr<detail::RoutineState> state_;
};

struct WaitRequest {
    WaitKind kind = WaitKind::None;
    double seconds = 0;
    std::function<bool()> until;
    RoutineHandle other;
};

class Routine {
public:
    struct promise_type {
        WaitRequest wait;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using handle_type = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(handle_type h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    handle_type release() {
        auto h = h_;
        h_ = nullptr;
        return h;
    }
    explicit operator bool() const { return static_cast<bool>(h_); }

private:
    handle_type h_;
};

namespace wait {

struct Awaiter {
    WaitRequest request;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::handle_type h) { h.promise().wait = std::move(request); }
    void await_resume() const noexcept {}
};

inline Awaiter nextFrame() { return {{WaitKind::NextFrame, 0, {}, {}}}; }
// Seconds of game time (scaled); frozen while the time scale is 0.
inline Awaiter seconds(double s) { return {{WaitKind::GameSeconds, s, {}, {}}}; }
// Seconds of real time; ignores the time scale.
inline Awaiter realtime(double s) { return {{WaitKind::RealSeconds, s, {}, {}}}; }
// Checked once a frame from the next frame on.
inline Awaiter until(std::function<bool()> pred) { return {{WaitKind::Until, 0, std::move(pred), {}}}; }
// Until another routine has finished or been stopped.
inline Awaiter routine(RoutineHandle h) { return {{WaitKind::Routine, 0, {}, std::move(h)}}; }
// Until after the next physics step.
inline Awaiter fixedStep() { return {{WaitKind::FixedStep, 0, {}, {}}}; }

}  // namespace wait

}  // namespace zel

/*
 * Runs timed routines and delayed method calls for components. start puts a routine in routines_
 * and steps it to its first wait; resumeRoutines then checks the waits, while onFixedStep serves
 * those waiting for a physics step. Delayed calls sit in delayed_ until runDelayedCalls finds them
 * due. Stopping or cancelling only sets a flag, because routines and called methods may do so
 * while these lists are being walked; entries are removed after the walk.
 */
#include "platform/sched/scheduler.h"

#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"

#include <algorithm>

namespace zel {

namespace {
// Clocks are sums of frame deltas; a due time reached up to this much early counts as reached.
constexpr double kEpsilon = 1e-6;
}  // namespace

// Frees the coroutine if it is still held. Code that destroys it earlier must set coro to null, or
// it would be destroyed twice.
detail::RoutineState::~RoutineState() {
    if (coro) coro.destroy();
}

bool RoutineHandle::running() const { return state_ && !state_->finished && !state_->stopped; }

Scheduler::~Scheduler() {
    for (auto& s : routines_) {
        // Handles held elsewhere can outlive the scheduler; the flag makes them read as not
        // running.
        s->stopped = true;
        if (s->coro) {
            s->coro.destroy();
            s->coro = nullptr;
        }
    }
}

RoutineHandle Scheduler::start(Component& owner, Routine routine, std::string name) {
    auto s = std::make_shared<detail::RoutineState>();
    // The state takes over the coroutine from the Routine object, which would otherwise destroy it
    // on leaving this function.
    s->coro = routine.release();
    if (!s->coro) return {};
    s->owner = Ref<Component>(&owner);
    s->ownerRaw = &owner;
    s->name = std::move(name);
    // Listed before its first step, so a stopAll made by the routine's own code finds it. The
    // returned handle may already read as finished.
    routines_.push_back(s);
    step(s);
    return RoutineHandle(s);
}

void Scheduler::step(const std::shared_ptr<detail::RoutineState>& s) {
    auto& promise = s->coro.promise();
    // A suspension that records no request then reads as None, which ready treats like the next
    // frame.
    promise.wait = {};
    // While set, prune leaves this routine alone; destroying a coroutine that is executing is
    // undefined.
    s->resuming = true;
    s->coro.resume();
    s->resuming = false;
    if (promise.error) {
        auto err = promise.error;
        promise.error = nullptr;
        s->finished = true;
        // The routine may have destroyed its own owner, hence the null checks in the messages.
        Component* c = s->owner.get();
        try {
            std::rethrow_exception(err);
        } catch (const std::exception& e) {
            log::error("Exception in routine {}of {} on '{}': {}", s->name.empty() ? "" : "'" + s->name + "' ",
                       c ? c->typeName() : "?", c ? c->gameObject().path() : "?", e.what());
        } catch (...) {
            log::error("Exception in routine of {}", c ? c->gameObject().path() : "?");
        }
        return;
    }
    if (s->coro.done()) {
        s->finished = true;
        return;
    }
    const TimeState& t = world_.time();
    s->suspendedFrame = t.frameCount;
    s->fixedStepsAtWait = fixedSteps_;
    const WaitRequest& w = promise.wait;
    // Counted from the moment of suspension: a 2 s wait begun at time 10 is due at 12, even if the
    // previous wait ended late.
    if (w.kind == WaitKind::GameSeconds) s->dueTime = t.time + w.seconds;
    else if (w.kind == WaitKind::RealSeconds) s->dueTime = t.realtime + w.seconds;
}

bool Scheduler::ready(detail::RoutineState& s) const {
    const TimeState& t = world_.time();
    // Keeps a routine from resuming in the frame it suspended in, which is why a wait of 0 s lasts
    // until the next frame.
    if (t.frameCount <= s.suspendedFrame) return false;
    const WaitRequest& w = s.coro.promise().wait;
    switch (w.kind) {
        case WaitKind::None:
        case WaitKind::NextFrame: return true;
        case WaitKind::GameSeconds: return t.time + kEpsilon >= s.dueTime;
        case WaitKind::RealSeconds: return t.realtime + kEpsilon >= s.dueTime;
        case WaitKind::Until: return !w.until || w.until();
        // An empty handle is not running, so waiting for one ends on the next frame.
        case WaitKind::Routine: return !w.other.running();
        // Left to onFixedStep, which resumes these itself.
        case WaitKind::FixedStep: return false;
    }
    return false;
}

void Scheduler::resumeRoutines() {
    // The count is fixed up front: routines started during the walk have already had their first
    // step.
    const size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        // Copied, not referenced, because a step can start routines and make the vector
        // reallocate.
        std::shared_ptr<detail::RoutineState> s = routines_[i];
        if (s->finished || s->stopped) continue;
        if (!s->owner) {
            s->stopped = true;
            continue;
        }
        bool go = false;
        try {
            go = ready(*s);
        } catch (const std::exception& e) {
            log::error("Exception in a routine's wait condition on '{}': {}", s->owner->gameObject().path(), e.what());
            s->stopped = true;
        }
        if (go) step(s);
    }
    prune();
}

void Scheduler::onFixedStep() {
    // Raised before the comparison: a wait begun at count 5 resumes when the count becomes 6. If
    // that routine waits again in this pass it records 6, and 6 > 6 fails until the next step.
    ++fixedSteps_;
    const size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<detail::RoutineState> s = routines_[i];
        if (s->finished || s->stopped || !s->owner) continue;
        if (s->coro.promise().wait.kind == WaitKind::FixedStep && fixedSteps_ > s->fixedStepsAtWait) step(s);
    }
}

void Scheduler::prune() {
    auto dead = [](const std::shared_ptr<detail::RoutineState>& s) {
        return (s->finished || s->stopped) && !s->resuming;
    };
    // The coroutine is destroyed explicitly because a handle may keep the state alive after it
    // leaves the list; its local variables should not live that long.
    for (auto& s : routines_) {
        if (dead(s) && s->coro) {
            s->coro.destroy();
            s->coro = nullptr;
        }
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), dead), routines_.end());
}

// A routine that stops itself still runs on to its next wait or its end, and is not resumed after
// that.
void Scheduler::stop(const RoutineHandle& h) {
    if (h.state()) h.state()->stopped = true;
}

void Scheduler::stopAll(Component& owner) {
    for (auto& s : routines_) {
        if (s->ownerRaw == &owner) s->stopped = true;
    }
}

void Scheduler::stopByName(Component& owner, const std::string& name) {
    for (auto& s : routines_) {
        if (s->ownerRaw == &owner && s->name == name) s->stopped = true;
    }
}

int Scheduler::runningCount(const Component& owner) const {
    int n = 0;
    for (auto& s : routines_) {
        if (s->ownerRaw == &owner && !s->finished && !s->stopped) ++n;
    }
    return n;
}

// ---- delayed calls ----

void Scheduler::invoke(Component& owner, const std::string& method, double delay, double repeat) {
    const TypeInfo* t = TypeRegistry::instance().of(owner);
    // An unknown method is reported when it is scheduled and nothing is queued.
    if (!t || !t->method(method)) {
        log::error("Trying to invoke method {}.{} couldn't be called.", t ? t->name : std::string("component"), method);
        return;
    }
    // A negative delay counts as 0; a repeat of 0 or less means a single call.
    delayed_.push_back({Ref<Component>(&owner), &owner, method, world_.time().time + std::max(0.0, delay), repeat});
}

void Scheduler::cancelInvoke(Component& owner, const std::string& method) {
    for (auto& d : delayed_) {
        if (d.ownerRaw == &owner && d.method == method) d.cancelled = true;
    }
}

void Scheduler::cancelInvoke(Component& owner) {
    for (auto& d : delayed_) {
        if (d.ownerRaw == &owner) d.cancelled = true;
    }
}

bool Scheduler::isInvoking(const Component& owner, const std::string& method) const {
    for (auto& d : delayed_) {
        if (d.ownerRaw == &owner && d.method == method && !d.cancelled) return true;
    }
    return false;
}

bool Scheduler::isInvoking(const Component& owner) const {
    for (auto& d : delayed_) {
        if (d.ownerRaw == &owner && !d.cancelled) return true;
    }
    return false;
}

void Scheduler::runDelayedCalls() {
    const double now = world_.time().time;
    // Calls added by a called method wait for the next run. Entries are reached by index because
    // such additions can move them, and the method name is copied for the same reason.
    const size_t n = delayed_.size();
    for (size_t i = 0; i < n; ++i) {
        if (delayed_[i].cancelled) continue;
        Component* c = delayed_[i].owner.get();
        if (!c || c->isDestroyed()) {
            delayed_[i].cancelled = true;
            continue;
        }
        if (now + kEpsilon < delayed_[i].due) continue;
        std::string method = delayed_[i].method;
        // Updated before the call, so a method can cancel its own repetition. The step is added to
        // the old due time, so lateness does not build up: due at 2.0, repeat 0.5, run at 2.03,
        // next due at 2.5. An overdue entry runs once per pass.
        if (delayed_[i].repeat > 0) delayed_[i].due += delayed_[i].repeat;
        else delayed_[i].cancelled = true;
        World::guard(*c, "a delayed call", [&] { callMethod(*c, method); });
    }
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(), [](const Delayed& d) { return d.cancelled; }),
                   delayed_.end());
}

}  // namespace zel

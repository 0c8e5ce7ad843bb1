#pragma once
// Runs the world's timed routines and its delayed calls by method name.
#include "platform/core/object.h"
#include "platform/sched/routine.h"

#include <string>
#include <vector>

namespace zel {

class Component;
class World;

namespace detail {
struct RoutineState {
    Routine::handle_type coro;
    Ref<Component> owner;
    Component* ownerRaw = nullptr;  // identity for stop-all, valid while owner lives
    std::string name;               // when started by method name
    bool finished = false;
    bool stopped = false;
    bool resuming = false;
    long suspendedFrame = 0;   // frame in which the current wait began
    long fixedStepsAtWait = 0;
    double dueTime = 0;        // game or real time, for timed waits
    ~RoutineState();
};
}  // namespace detail

class Scheduler {
public:
    explicit Scheduler(World& world) : world_(world) {}
    ~Scheduler();

    RoutineHandle start(Component& owner, Routine routine, std::string name = {});
    void stop(const RoutineHandle& h);
    // Stops every routine of the component (optionally only those started under `name`).
    void stopAll(Component& owner);
    void stopByName(Component& owner, const std::string& name);
    int runningCount(const Component& owner) const;

    // Delayed and repeating calls of a registered method, on game time.
    void invoke(Component& owner, const std::string& method, double delay, double repeat = -1);
    void cancelInvoke(Component& owner, const std::string& method);
    void cancelInvoke(Component& owner);
    bool isInvoking(const Component& owner, const std::string& method) const;
    bool isInvoking(const Component& owner) const;

    // Frame phases (design order, step 5): due delayed calls, then routines whose waits are over.
    void runDelayedCalls();
    void resumeRoutines();
    // After each physics step: routines waiting for it.
    void onFixedStep();

    size_t routineCount() const { return routines_.size(); }

private:
    struct Delayed {
        Ref<Component> owner;
        Component* ownerRaw;
        std::string method;
        double due;
        double repeat;
        bool cancelled = false;
    };

    bool ready(detail::RoutineState& s) const;
    void step(const std::shared_ptr<detail::RoutineState>& s);
    void prune();

    World& world_;
    std::vector<std::shared_ptr<detail::RoutineState>> routines_;
    std::vector<Delayed> delayed_;
    long fixedSteps_ = 0;
    bool inDelayedPass_ = false;
};

}  // namespace zel

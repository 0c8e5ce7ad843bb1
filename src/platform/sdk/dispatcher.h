#pragma once
// The main-thread dispatcher: any thread queues calls, the frame loop runs them on the main
// thread once per frame (at the start of the frame), in the order they were queued. Calls queued
// while the queue is being drained run on the next frame, so a call that queues another never
// starves the frame.
#include "platform/core/world.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zel::sdk {

// The queue itself, shareable with worker threads that may outlive a particular caller.
class CallQueue {
public:
    void push(std::function<void()> fn);
    // Runs every call queued before this one began; returns how many ran. A call that throws is
    // logged and the rest still run.
    size_t drain();
    size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queued_;
    std::vector<std::function<void()>> running_;  // main thread only
};

class MainThreadDispatcher : public WorldService {
public:
    explicit MainThreadDispatcher(World&) : queue_(std::make_shared<CallQueue>()) {}
    // Thread-safe.
    void enqueue(std::function<void()> fn) { queue_->push(std::move(fn)); }
    // Main thread.
    size_t drain() { return queue_->drain(); }
    size_t pending() const { return queue_->size(); }
    const std::shared_ptr<CallQueue>& queue() const { return queue_; }

    void onFrameStart() override { drain(); }

private:
    std::shared_ptr<CallQueue> queue_;
};

}  // namespace zel::sdk

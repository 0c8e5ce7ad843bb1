/*
 * Calls wait in one vector under the lock and run from a second one without it, so a running call
 * can push another without deadlocking.
 */
#include "platform/sdk/dispatcher.h"

#include "platform/log/log.h"

namespace zel::sdk {

void CallQueue::push(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(fn));
}

size_t CallQueue::size() const {
    std::lock_guard lock(mutex_);
    return queued_.size();
}

size_t CallQueue::drain() {
    {
        std::lock_guard lock(mutex_);
        if (queued_.empty()) return 0;
        running_.swap(queued_);
    }
    size_t n = running_.size();
    for (auto& fn : running_) {
        try {
            fn();
        } catch (const std::exception& e) {
            log::error("main-thread call failed: {}", e.what());
        } catch (...) {
            log::error("main-thread call failed: unknown exception");
        }
    }
    // Must be empty before the next swap, or finished calls would go back into the queue.
    running_.clear();
    return n;
}

}  // namespace zel::sdk

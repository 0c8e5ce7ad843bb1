/*
 * Passes a batch of callbacks to one long-lived thread and blocks the caller until the last has
 * run. busy_ marks the hand-over both ways: run sets it and waits, and loop clears it when the
 * batch is done. The destructor sets quit_ and joins. In a browser build the batch runs in place.
 */
#include "platform/sdk/worker.h"

#include "platform/log/log.h"

namespace zel::sdk {

namespace {
void runEach(EventBatch& batch) {
    for (auto& fn : batch) {
        try {
            fn();
        } catch (const std::exception& e) {
            log::error("service callback failed: {}", e.what());
        } catch (...) {
            log::error("service callback failed: unknown exception");
        }
    }
}
}  // namespace

#if defined(__EMSCRIPTEN__)
// A browser page has one thread: the callbacks run on it, in the same order and at the same frame.
SdkWorker::SdkWorker() = default;
SdkWorker::~SdkWorker() = default;

void SdkWorker::run(EventBatch& batch) {
    runEach(batch);
    batch.clear();
}

void SdkWorker::loop() {}
#else
// thread_ is declared last, so the mutex, condition variables and flags exist before loop uses
// them.
SdkWorker::SdkWorker() : thread_([this] { loop(); }) {}

SdkWorker::~SdkWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SdkWorker::run(EventBatch& batch) {
    if (batch.empty()) return;
    {
        std::unique_lock lock(mutex_);
        work_ = &batch;
        busy_ = true;
        wake_.notify_one();
        done_.wait(lock, [this] { return !busy_; });
        work_ = nullptr;
    }
    batch.clear();
}

void SdkWorker::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return busy_ || quit_; });
        if (busy_) {
            EventBatch& batch = *work_;
            // The batch needs no lock while it runs, because its owner stays blocked in run until
            // busy_ clears.
            lock.unlock();
            runEach(batch);
            lock.lock();
            busy_ = false;
            done_.notify_all();
            continue;
        }
        if (quit_) return;
    }
}

#endif

}  // namespace zel::sdk

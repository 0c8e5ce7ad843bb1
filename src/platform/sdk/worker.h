#pragma once
// The thread on which the local services raise their callbacks. The frame hook hands it the
// callbacks that are due and waits until they have run: they run on the worker, as the mobile
// services' callbacks do, yet a headless run stays repeatable frame for frame.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zel::sdk {

using EventBatch = std::vector<std::function<void()>>;

class SdkWorker {
public:
    SdkWorker();
    ~SdkWorker();
    SdkWorker(const SdkWorker&) = delete;
    SdkWorker& operator=(const SdkWorker&) = delete;

    // Runs the batch on the worker thread, in order, and returns when all of it has run; then
    // clears it on the calling thread (what the callbacks captured is released there). A
    // callback that throws is logged; the rest still run.
    void run(EventBatch& batch);
    // In a browser page (one thread) the callbacks run on the caller's thread.
    std::thread::id threadId() const { return thread_.joinable() ? thread_.get_id() : std::this_thread::get_id(); }

private:
    void loop();
    std::mutex mutex_;
    std::condition_variable wake_, done_;
#if !defined(__EMSCRIPTEN__)
    EventBatch* work_ = nullptr;
    bool busy_ = false;
    bool quit_ = false;
#endif
    std::thread thread_;
};

}  // namespace zel::sdk

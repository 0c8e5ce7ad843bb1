// The main-thread dispatcher and the worker the services raise their callbacks on.
#include "platform/sdk/dispatcher.h"
#include "platform/sdk/worker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace zel;

namespace {

// Only the queueing happens on the producer thread; the queued calls themselves run inside drain,
// on the thread that calls it.
TEST(SdkDispatcher, RunsCallsFromOtherThreadsOnTheMainThreadInOrder) {
    World w;
    auto& d = w.service<sdk::MainThreadDispatcher>();
    const auto main = std::this_thread::get_id();
    std::vector<int> seen;
    bool allOnMain = true;
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i)
            d.enqueue([&, i] {
                seen.push_back(i);
                allOnMain = allOnMain && std::this_thread::get_id() == main;
            });
    });
    // Once the producer has joined, its 1000 calls are queued ahead of the three below, so the
    // expected order is fixed.
    producer.join();
    // A call queued while draining runs at the next drain; one that throws does not stop the rest.
    d.enqueue([&] { d.enqueue([&] { seen.push_back(-1); }); });
    d.enqueue([] { throw std::runtime_error("boom"); });
    d.enqueue([&] { seen.push_back(1000); });
    // The count is 1000 calls from the producer plus the three queued here. The throwing call is
    // counted, the nested one is not yet.
    EXPECT_EQ(d.drain(), 1003u);
    ASSERT_EQ(seen.size(), 1001u);
    for (int i = 0; i <= 1000; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(d.drain(), 1u);
    EXPECT_EQ(seen.back(), -1);
}

TEST(SdkWorkerThread, RunsABatchOffTheMainThreadAndReturnsWhenDone) {
    sdk::SdkWorker worker;
    std::vector<std::thread::id> ids;
    sdk::EventBatch batch;
    // The vector needs no lock, because run returns only after the worker has finished the batch.
    for (int i = 0; i < 3; ++i) batch.push_back([&] { ids.push_back(std::this_thread::get_id()); });
    batch.push_back([] { throw std::runtime_error("logged, not fatal"); });
    worker.run(batch);
    ASSERT_EQ(ids.size(), 3u);
    for (auto id : ids) EXPECT_EQ(id, worker.threadId());
    EXPECT_NE(worker.threadId(), std::this_thread::get_id());
    // run takes the batch by reference and leaves it empty.
    EXPECT_TRUE(batch.empty());
}

}  // namespace

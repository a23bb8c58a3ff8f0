// The work queues: every job pushed runs exactly once, across bursts, the ring's wrap and a full ring.
#include "platform/system.h"

#include <gtest/gtest.h>

#include <string.h>
#include <thread>
#include <vector>

namespace {

// A queue's workers never end, so every test gets a queue of its own that lives as long as they do.
WorkQueue* new_queue() {
    return new WorkQueue;
}

// Each job adds one to its own counter; destination is the counter, data must come through as given.
struct Tally {
    int32_t runs[64];
    int32_t wrong_values;
};

void count_job(WorkQueue*, void* data, size_t size, void* destination) {
    Tally* tally = (Tally*)data;
    if (destination != &tally->runs[size]) __atomic_fetch_add(&tally->wrong_values, 1, __ATOMIC_RELAXED);
    __atomic_fetch_add(&tally->runs[size], 1, __ATOMIC_RELAXED);
}

TEST(WorkQueue, BurstOnTwoWorkersRunsEachJobOnce) {
    WorkQueue& queue = *new_queue();
    ASSERT_EQ(create_work_queue(&queue, 2), 2);
    for (int32_t round = 0; round < 20; round++) {
        static Tally tally;
        memset(&tally, 0, sizeof tally);
        for (size_t i = 0; i < 10; i++) push_work(&queue, count_job, &tally, i, &tally.runs[i]);
        wait_for_queue_idle(&queue);
        for (int32_t i = 0; i < 10; i++) ASSERT_EQ(tally.runs[i], 1) << round << " " << i;
        EXPECT_EQ(tally.wrong_values, 0);
    }
}

TEST(WorkQueue, WriteIndexWrapsAfterEntry31) {
    WorkQueue& queue = *new_queue();
    memset(&queue, 0, sizeof queue);
    queue.semaphore = create_work_semaphore(1);
    ASSERT_NE(queue.semaphore, nullptr);
    queue.read_index = queue.write_index = 31;
    static Tally tally;
    memset(&tally, 0, sizeof tally);
    push_work(&queue, count_job, &tally, 0, &tally.runs[0]);
    EXPECT_EQ(queue.write_index, 0u);
    EXPECT_EQ(queue.entries[31].job, &count_job);
    EXPECT_EQ(queue.entries[31].size, 0u);
    push_work(&queue, count_job, &tally, 1, &tally.runs[1]);
    EXPECT_EQ(queue.write_index, 1u);

    // A worker started now takes entry 31, then entry 0.
    ASSERT_EQ(start_worker_thread(&queue), 1);
    wait_for_queue_idle(&queue);
    EXPECT_EQ(__atomic_load_n(&queue.read_index, __ATOMIC_ACQUIRE), 1u);
    EXPECT_EQ(tally.runs[0], 1);
    EXPECT_EQ(tally.runs[1], 1);
}

// Jobs that hold their worker until the test lets them go, except on the producer's own thread.
struct Gate {
    int32_t open;
    std::thread::id producer;
    int32_t runs[40];
    int32_t on_producer;
};

void gated_job(WorkQueue*, void* data, size_t size, void*) {
    Gate* gate = (Gate*)data;
    if (std::this_thread::get_id() == gate->producer) {
        gate->on_producer++;
    } else {
        while (!__atomic_load_n(&gate->open, __ATOMIC_ACQUIRE)) std::this_thread::yield();
    }
    __atomic_fetch_add(&gate->runs[size], 1, __ATOMIC_RELAXED);
}

TEST(WorkQueue, BurstLargerThanTheRingLosesNothing) {
    WorkQueue& queue = *new_queue();
    ASSERT_EQ(create_work_queue(&queue, 2), 2);
    static Gate gate;
    memset(&gate.runs, 0, sizeof gate.runs);
    gate.open = 0;
    gate.on_producer = 0;
    gate.producer = std::this_thread::get_id();
    // The workers hold at most two jobs and the ring 31 more: the rest run on this thread.
    for (size_t i = 0; i < 40; i++) push_work(&queue, gated_job, &gate, i, nullptr);
    EXPECT_GE(gate.on_producer, 40 - 31 - 2);
    __atomic_store_n(&gate.open, 1, __ATOMIC_RELEASE);
    wait_for_queue_idle(&queue);
    for (int32_t i = 0; i < 40; i++) EXPECT_EQ(gate.runs[i], 1) << i;
}

// A queue without workers, served on its own thread between frames: jobs in the order pushed, each
// once, across the ring's wrap, with a job that pushes another (a save asked for while decoding).
std::vector<int32_t> served_order;

void ordered_job(WorkQueue* queue, void*, size_t size, void* destination) {
    served_order.push_back((int32_t)size);
    if (destination) push_work(queue, ordered_job, nullptr, size + 100, nullptr);
}

TEST(WorkQueue, QueueWithoutWorkersRunsItsJobsOneAtATimeInOrder) {
    WorkQueue& queue = *new_queue();
    memset(&queue, 0, sizeof queue);
    queue.read_index = queue.write_index = 29;
    served_order.clear();
    EXPECT_EQ(run_next_job(&queue), 0) << "an empty ring runs nothing";
    for (size_t i = 0; i < 5; i++) push_work(&queue, ordered_job, nullptr, i, i == 1 ? &queue : nullptr);
    EXPECT_TRUE(served_order.empty()) << "pushing runs nothing";
    EXPECT_EQ(run_next_job(&queue), 1);
    EXPECT_EQ(served_order, std::vector<int32_t>({0}));
    while (run_next_job(&queue)) {
    }
    EXPECT_EQ(served_order, std::vector<int32_t>({0, 1, 2, 3, 4, 101}));
    EXPECT_EQ(queue.read_index, 3u);
    EXPECT_EQ(queue.finished_jobs, queue.pushed_jobs);
}

TEST(WorkQueue, NoQueueRunsTheJobAtOnce) {
    static Tally tally;
    memset(&tally, 0, sizeof tally);
    push_work(nullptr, count_job, &tally, 3, &tally.runs[3]);
    EXPECT_EQ(tally.runs[3], 1);
    wait_for_queue_idle(nullptr);
}

TEST(WorkQueue, SemaphoreReleaseFailsAtItsMaximum) {
    static void* semaphore;   // kept, like a queue's, for the whole run
    semaphore = create_work_semaphore(2);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(release_work_semaphore(semaphore), 1);
    EXPECT_EQ(release_work_semaphore(semaphore), 1);
    EXPECT_EQ(release_work_semaphore(semaphore), 0);
    wait_work_semaphore(semaphore);
    EXPECT_EQ(release_work_semaphore(semaphore), 1);
}

}  // namespace

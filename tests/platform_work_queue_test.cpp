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

TEST(WorkQueue, WriteIndexWrapsAfterTheLastEntry) {
    constexpr uint32_t last = work_queue_entries - 1;
    WorkQueue& queue = *new_queue();
    memset(&queue, 0, sizeof queue);
    queue.semaphore = create_work_semaphore(1);
    ASSERT_NE(queue.semaphore, nullptr);
    queue.read_index = queue.write_index = last;
    static Tally tally;
    memset(&tally, 0, sizeof tally);
    push_work(&queue, count_job, &tally, 0, &tally.runs[0]);
    EXPECT_EQ(queue.write_index, 0u);
    EXPECT_EQ(queue.entries[last].job, &count_job);
    EXPECT_EQ(queue.entries[last].size, 0u);
    push_work(&queue, count_job, &tally, 1, &tally.runs[1]);
    EXPECT_EQ(queue.write_index, 1u);

    // A worker started now takes the last entry, then entry 0.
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
    int32_t runs[work_queue_entries + 9];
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
    // The workers hold at most two jobs and the ring all its entries but one: the rest run on this thread.
    constexpr int32_t pushed = (int32_t)work_queue_entries + 9;
    for (size_t i = 0; i < pushed; i++) push_work(&queue, gated_job, &gate, i, nullptr);
    EXPECT_GE(gate.on_producer, pushed - ((int32_t)work_queue_entries - 1) - 2);
    __atomic_store_n(&gate.open, 1, __ATOMIC_RELEASE);
    wait_for_queue_idle(&queue);
    for (int32_t i = 0; i < pushed; i++) EXPECT_EQ(gate.runs[i], 1) << i;
}

// One worker per processor but the main thread's, never fewer than two nor more than the bound.
TEST(WorkQueue, WorkersFollowTheProcessorCount) {
    struct Case { int32_t processors, workers; };
    for (Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 2}, Case{4, 3}, Case{8, 7}, Case{15, max_job_workers},
                   Case{max_job_workers + 1, max_job_workers}, Case{max_job_workers + 2, max_job_workers}, Case{1000, max_job_workers}}) {
        EXPECT_EQ(job_workers_for(c.processors), c.workers) << c.processors << " processors";
    }
    EXPECT_GE(processor_count(), 1);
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
    queue.read_index = queue.write_index = work_queue_entries - 3;
    served_order.clear();
    EXPECT_EQ(run_next_job(&queue), 0) << "an empty ring runs nothing";
    for (size_t i = 0; i < 5; i++) push_work(&queue, ordered_job, nullptr, i, i == 1 ? &queue : nullptr);
    EXPECT_TRUE(served_order.empty()) << "pushing runs nothing";
    EXPECT_EQ(run_next_job(&queue), 1);
    EXPECT_EQ(served_order, std::vector<int32_t>({0}));
    while (run_next_job(&queue)) {
    }
    EXPECT_EQ(served_order, std::vector<int32_t>({0, 1, 2, 3, 4, 101}));
    EXPECT_EQ(queue.read_index, 3u) << "six jobs from three before the ring's end";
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

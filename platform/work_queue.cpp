// The work queues: a ring of jobs taken by worker threads with a compare-and-swap on the read index.
#include "platform/system.h"

#include <string.h>

WorkQueue* job_queue = nullptr;
WorkQueue audio_queue = {};
static WorkQueue job_queue_storage;

int32_t create_work_queue(WorkQueue* queue, int32_t thread_count) {
    memset(queue, 0, sizeof *queue);
    if (thread_count < 1) return 0;
    queue->semaphore = create_work_semaphore(thread_count);
    if (!queue->semaphore) return 0;
    int32_t started = 0;
    for (int32_t i = 0; i < thread_count; i++) started += start_worker_thread(queue);
    queue->workers = started;
    return started;
}

static void run_entry(WorkQueue* queue, const WorkQueueEntry* entry) {
    entry->job(queue, entry->data, entry->size, entry->destination);
    __atomic_fetch_add(&queue->finished_jobs, 1u, __ATOMIC_RELEASE);
}

void push_work(WorkQueue* queue, JobFunction job, void* data, size_t size, void* destination) {
    if (!queue) {
        job(nullptr, data, size, destination);
        return;
    }
    uint32_t i = queue->write_index;
    uint32_t next = (i + 1) % work_queue_entries;
    __atomic_store_n(&queue->pushed_jobs, queue->pushed_jobs + 1, __ATOMIC_RELAXED);
    if (next == __atomic_load_n(&queue->read_index, __ATOMIC_ACQUIRE)) {
        // Full: entry i may still be unread, so the producer does this one itself.
        WorkQueueEntry entry = {data, size, destination, job};
        run_entry(queue, &entry);
        return;
    }
    // The entry's fields are relaxed atomics: a worker with a stale read index may look at a slot
    // while it is refilled (its compare-and-swap then fails and it drops what it read).
    WorkQueueEntry* entry = &queue->entries[i];
    __atomic_store_n(&entry->job, job, __ATOMIC_RELAXED);
    __atomic_store_n(&entry->data, data, __ATOMIC_RELAXED);
    __atomic_store_n(&entry->size, size, __ATOMIC_RELAXED);
    __atomic_store_n(&entry->destination, destination, __ATOMIC_RELAXED);
    __atomic_store_n(&queue->write_index, next, __ATOMIC_RELEASE);
    // Fails when the count is at its maximum; the awake workers drain the ring anyway. A queue
    // whose semaphore could not be made has no workers: the job waits there for good.
    if (queue->semaphore) release_work_semaphore(queue->semaphore);
}

// What one look at the ring found.
enum TakenEntry : int32_t { RING_EMPTY, ENTRY_TAKEN, ENTRY_LOST };

// Claims the next pending entry into entry, or finds the ring empty, or loses the entry to another worker.
static TakenEntry take_entry(WorkQueue* queue, WorkQueueEntry* entry) {
    uint32_t r = __atomic_load_n(&queue->read_index, __ATOMIC_RELAXED);
    uint32_t next = (r + 1) % work_queue_entries;
    if (r == __atomic_load_n(&queue->write_index, __ATOMIC_ACQUIRE)) return RING_EMPTY;
    // The entry is copied before it is claimed: once read_index has moved past it, the producer
    // may refill the slot, so a worker that read it after its compare-and-swap could run a
    // newer job in place of its own.
    const WorkQueueEntry* slot = &queue->entries[r];
    entry->job = __atomic_load_n(&slot->job, __ATOMIC_RELAXED);
    entry->data = __atomic_load_n(&slot->data, __ATOMIC_RELAXED);
    entry->size = __atomic_load_n(&slot->size, __ATOMIC_RELAXED);
    entry->destination = __atomic_load_n(&slot->destination, __ATOMIC_RELAXED);
    if (__atomic_compare_exchange_n(&queue->read_index, &r, next, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
        return ENTRY_TAKEN;
    }
    return ENTRY_LOST;
}

void worker_thread(WorkQueue* queue) {
    for (;;) {
        WorkQueueEntry entry;
        if (take_entry(queue, &entry) == ENTRY_TAKEN) {
            run_entry(queue, &entry);
        } else {
            wait_work_semaphore(queue->semaphore);
        }
    }
}

int32_t run_next_job(WorkQueue* queue) {
    WorkQueueEntry entry;
    for (;;) {
        TakenEntry taken = take_entry(queue, &entry);
        if (taken == RING_EMPTY) return 0;
        if (taken == ENTRY_TAKEN) break;
    }
    run_entry(queue, &entry);
    return 1;
}

void wait_for_queue_idle(WorkQueue* queue) {
    if (!queue) return;
    uint32_t pushed = queue->pushed_jobs;
    while (__atomic_load_n(&queue->finished_jobs, __ATOMIC_ACQUIRE) != pushed) sleep_milliseconds(1);
}

int32_t job_workers_for(int32_t processors) {
    int32_t spare = processors - 1;
    return spare < 2 ? 2 : spare > max_job_workers ? max_job_workers : spare;
}

void start_job_queue() {
    job_queue = &job_queue_storage;
    if (create_work_queue(job_queue, job_workers_for(processor_count())) == 0) job_queue = nullptr;
}

void start_work_queues(JobFunction sound_job) {
    create_work_queue(&audio_queue, 1);
    push_work(&audio_queue, sound_job, nullptr, 0, nullptr);
    start_job_queue();
}

// What the lent workers run: stored before the jobs are pushed, so the queue hands it over. Atomic, as a
// job left from an earlier drawing (it returns at once) may read it while the next drawing stores it.
static void (*band_help)(uint64_t ticket) = nullptr;

static void band_help_job(WorkQueue*, void*, size_t ticket, void*) {
    __atomic_load_n(&band_help, __ATOMIC_RELAXED)((uint64_t)ticket);
}

void lend_job_workers(void (*help)(uint64_t ticket), uint64_t ticket, int32_t helpers) {
    if (!job_queue) return;
    __atomic_store_n(&band_help, help, __ATOMIC_RELAXED);
    if (helpers > job_queue->workers) helpers = job_queue->workers;
    for (int32_t i = 0; i < helpers; i++) push_work(job_queue, band_help_job, nullptr, (size_t)ticket, nullptr);
}


// The operating system's services: files, threads and their work queues, sleeping, and the message
// for a fatal error. Each system has one file of them (system_posix.cpp, system_win32.cpp), chosen
// by the build; the work queues themselves are portable (work_queue.cpp).
#pragma once

#include "platform/platform.h"

// ---------------------------------------------------------------------------
// Files

// Longest path built from one of the game's files (its temporary file, its folder), terminator included.
constexpr size_t max_path_bytes = 1100;

// Between the folders of a path on this system.
extern const char path_separator;

// The folder holding this program, with a trailing separator, into out (capacity bytes). Returns 0
// when the system cannot tell or the path does not fit.
int32_t program_folder(char* out, size_t capacity);

// Only regular files are read: opening never waits, and a named pipe, a device or a folder in a
// file's place counts as missing.

// Reads the file at path into buffer. Returns the byte count, or -1 when the file cannot be opened
// or read, or is no regular file. A file longer than capacity reads as its first capacity bytes.
int64_t read_file_into(const char* path, void* buffer, size_t capacity);

// The size in bytes of the file at path. -1 when it cannot be opened, with the system's words for
// why in reason (reason_capacity bytes; may be null); -2 when it is there but is no regular file
// (a folder, a named pipe, a device).
int64_t measure_file(const char* path, char* reason, size_t reason_capacity);

// Replaces the file at path with size bytes, crash-safe: the bytes go to path + ".new" in the same
// folder, reach the disk, and that file is renamed over path. Returns 1 on success; on any failure
// returns 0, the old file stays whole and the temporary file is removed. A read-only file at path
// (is_read_only_file) is left as it is: 0, and nothing is written.
int32_t write_file_replacing(const char* path, const void* bytes, size_t size);

// 1 when a regular file at path is one this process may not write to (read-only by its permissions
// or attribute); 0 when it may, or there is no regular file there.
int32_t is_read_only_file(const char* path);

// Makes the folder at path, only for its owner. Returns 1 when it is a folder afterwards (made now
// or there before), 0 when it cannot be made or something else is in its place.
int32_t make_folder(const char* path);

// Whether a new file can be made in the existing folder at path (a trailing separator is optional):
// makes and removes a probe file of its own there, so nothing is left behind. Returns 0 for a folder
// without write access, on a read-only disk, missing, or whose path does not fit.
int32_t folder_takes_new_files(const char* path);

// The system's half of write_file_replacing: writes the bytes to temporary, makes them reach the
// disk and renames temporary over path. The temporary file is always a new regular file: whatever
// was at its name before is removed, never written through (a link is not followed, a named pipe
// never waited on), and a name that cannot be cleared (a folder) fails. On any failure removes
// temporary and returns 0.
int32_t write_file_and_rename(const char* temporary, const char* path, const void* bytes, size_t size);

// A file written from its start as a stream of chunks (the frame trace). Returns null when it cannot
// be made; an earlier file at path is replaced.
void* create_output_file(const char* path);

// Appends size bytes to a file from create_output_file. Returns 1 when all of them were written.
int32_t append_to_output_file(void* file, const void* bytes, size_t size);

// Writes size bytes over the start of a file from create_output_file (a header kept free for it);
// what is appended afterwards still goes to the end. Returns 1 when all of them were written.
int32_t write_output_file_start(void* file, const void* bytes, size_t size);

// Closes a file from create_output_file.
void close_output_file(void* file);

// ---------------------------------------------------------------------------
// The process

// The bytes of this process's memory resident now; -1 when the system cannot tell.
int64_t resident_memory_bytes();

// The wide instruction sets the processor runs, as bits of processor_features(). AVX-512 counts only
// with all four parts the wide paths use: F, BW, DQ and VL. WebAssembly (the browser's build) has
// only its 128-bit lanes. One file per processor family, chosen by the build.
constexpr uint32_t processor_sse2 = 1;
constexpr uint32_t processor_avx2 = 2;
constexpr uint32_t processor_avx512 = 4;
constexpr uint32_t processor_simd128 = 8;   // WebAssembly's 128-bit lanes

// Asks the processor itself on every call (no stored answer), so it is safe from any constructor
// that runs before main.
uint32_t processor_features();

// Inside a spin-wait loop, once per look at what it waits for: tells the processor that the loop
// spins (x86's pause), so a sibling thread on the core runs meanwhile. Nothing where there is no such hint.
void spin_wait_pause();

// The processors this process may run on (its affinity, so a run under taskset counts only those),
// at least 1.
int32_t processor_count();

// ---------------------------------------------------------------------------
// The end of the program

// The game cannot run: one clear message (stderr; a message box on Windows), then exit status 1.
[[noreturn]] void fatal_error(const char* message);

// ---------------------------------------------------------------------------
// Work queues

struct WorkQueue;

// A job: runs on a worker with the three values it was pushed with; what they mean is the job's own.
typedef void (*JobFunction)(WorkQueue* queue, void* data, size_t size, void* destination);

struct WorkQueueEntry {
    void* data;
    size_t size;
    void* destination;
    JobFunction job;
};

constexpr uint32_t work_queue_entries = 128;   // a ring: at most 127 jobs pending

// A ring of jobs served by worker threads that sleep on a semaphore. One producer thread.
struct WorkQueue {
    uint32_t read_index;      // next entry a worker takes; changed only by compare-and-swap
    uint32_t write_index;     // next entry the producer fills; published with release order
    WorkQueueEntry entries[work_queue_entries];
    void* semaphore;          // pushes not yet answered by a wake-up; at most the worker count
    int32_t workers;          // worker threads started on it
    uint32_t pushed_jobs;     // jobs pushed so far (producer only)
    uint32_t finished_jobs;   // jobs that have returned so far
};

// Zeroes queue, makes its semaphore (count 0, maximum thread_count) and starts thread_count
// detached workers on it. Returns the number of workers started: 0 means the queue is unusable
// (the caller then runs its jobs itself).
int32_t create_work_queue(WorkQueue* queue, int32_t thread_count);

// Adds a job and wakes a worker. Producer thread only. With 127 jobs already pending the producer
// runs this job itself, at once, so no job is ever lost or overwritten. A null queue runs the job
// at once on the calling thread.
void push_work(WorkQueue* queue, JobFunction job, void* data, size_t size, void* destination);

// A worker's loop: takes entries with a compare-and-swap on read_index and runs them; sleeps on the
// semaphore when the ring is empty or another worker won the entry. Never returns.
[[noreturn]] void worker_thread(WorkQueue* queue);

// Runs the oldest pending job on the calling thread, as a worker would: a one-thread program (the
// browser's) serves its queue this way between frames, the queue made without workers. Returns 1
// when a job ran, 0 when none was pending.
int32_t run_next_job(WorkQueue* queue);

// Returns once every job pushed so far has finished (at once for a null queue). Producer thread.
// Never returns on a queue running a job that never ends, or on one without workers.
void wait_for_queue_idle(WorkQueue* queue);

// The game pushes its decoding jobs here; null when there is no queue (tests), and then the game's
// jobs run inline.
extern WorkQueue* job_queue;

// The most workers job_queue is started with, whatever the processor count. Eight threads drawing
// bands already draw a frame about as fast as fifteen (the fills reach the memory's speed), and each
// further one is one more to wake and to wait for when the system has lent its core to another
// program (measured with bench_frame on a shared 15-core machine).
constexpr int32_t max_job_workers = 7;

// Workers job_queue is started with: one for each processor this process may run on but one (the
// main thread's), never fewer than two (the two music decodes and a save write run beside the frame
// on a small machine as on a large one, and the bands keep today's three threads there) nor more
// than max_job_workers.
int32_t job_workers_for(int32_t processors);

// Lends job_queue's workers to the renderer's bands (a LendThreads for use_draw_bands): one job that
// runs help(ticket) for each of helpers workers, at most as many as job_queue has. Producer thread;
// nothing when job_queue is null.
void lend_job_workers(void (*help)(uint64_t ticket), uint64_t ticket, int32_t helpers);


// The queue whose one worker runs the sound output job forever.
extern WorkQueue audio_queue;

// job_queue at start-up, with job_workers_for(processor_count()) workers, or null when none would
// start (the game then decodes inline). Main thread, once.
void start_job_queue();

// A window layer's queues at start-up: audio_queue with one worker, given sound_job (which never
// returns), and job_queue (start_job_queue). Main thread, once.
void start_work_queues(JobFunction sound_job);

// ---------------------------------------------------------------------------
// Threads, semaphores and sleeping: what the queues need of the system

void* create_work_semaphore(int32_t maximum);       // count 0; null on failure
int32_t release_work_semaphore(void* semaphore);    // count + 1; 0 (and no change) at the maximum
void wait_work_semaphore(void* semaphore);          // waits for a count above 0 and takes one
int32_t start_worker_thread(WorkQueue* queue);      // a detached thread running worker_thread; 0 on failure
void sleep_milliseconds(int32_t ms);                // 0 gives up the rest of the time slice

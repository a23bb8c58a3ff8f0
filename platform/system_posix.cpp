// The work queues' semaphores, threads and sleep on POSIX systems: a counting semaphore with a maximum.
#ifndef _WIN32
#include "platform/system.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <new>

// POSIX semaphores have no maximum, so the count lives beside a mutex and a condition variable and
// a release at the maximum fails, as the queue expects.
struct WorkSemaphore {
    pthread_mutex_t mutex;
    pthread_cond_t wake;
    int32_t count;
    int32_t maximum;
};

void* create_work_semaphore(int32_t maximum) {
    // Made once per queue at start-up and kept for the whole run.
    WorkSemaphore* semaphore = new (std::nothrow) WorkSemaphore;
    if (!semaphore) return nullptr;
    if (pthread_mutex_init(&semaphore->mutex, nullptr) != 0) {
        delete semaphore;
        return nullptr;
    }
    if (pthread_cond_init(&semaphore->wake, nullptr) != 0) {
        pthread_mutex_destroy(&semaphore->mutex);
        delete semaphore;
        return nullptr;
    }
    semaphore->count = 0;
    semaphore->maximum = maximum;
    return semaphore;
}

int32_t release_work_semaphore(void* handle) {
    WorkSemaphore* semaphore = (WorkSemaphore*)handle;
    pthread_mutex_lock(&semaphore->mutex);
    int32_t released = semaphore->count < semaphore->maximum;
    if (released) {
        semaphore->count++;
        pthread_cond_signal(&semaphore->wake);
    }
    pthread_mutex_unlock(&semaphore->mutex);
    return released;
}

void wait_work_semaphore(void* handle) {
    WorkSemaphore* semaphore = (WorkSemaphore*)handle;
    pthread_mutex_lock(&semaphore->mutex);
    while (semaphore->count == 0) pthread_cond_wait(&semaphore->wake, &semaphore->mutex);
    semaphore->count--;
    pthread_mutex_unlock(&semaphore->mutex);
}

static void* worker_entry(void* queue) {
    worker_thread((WorkQueue*)queue);
}

int32_t start_worker_thread(WorkQueue* queue) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, worker_entry, queue) != 0) return 0;
    pthread_detach(thread);
    return 1;
}

void sleep_milliseconds(int32_t ms) {
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec wait = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}
#endif
